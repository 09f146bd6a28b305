#include "screens/Transfer.h"

#include "base/log.h"
#include "message/Messages.h"
#include "platform/clock.h"
#include "screens/Download.h"
#include "screens/client.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/loaders.h"

#include <cstdio>

namespace {
constexpr Point kTransferAt(110, 180);
constexpr Rect kNote(137, 237, 397, 11);
} // namespace

Transfer::Transfer(Address owner, const Download* download)
    : Dialog("Transfer", owner, true, "generror", kTransferAt), m_download(download),
      m_piece(kDownloadIdleSeconds, PendingRequest::Cursor::Unchanged) {
    DisplaySet& d = *displaySet;
    m_note.reset(new_Field("notef", d.full_frame, kNote, d.normal_font, d.text_cursor, 1));
    (void)labels.append(m_note.get());
    (void)m_note->SetText("Transfer In Progress");
    m_piece.start();
    m_counted = pc_time();
    finishBare();
}

Transfer::~Transfer() {
    traceGone();
}

void Transfer::failed(const char* reason) {
    if (!m_piece.busy()) return;
    m_piece.finish();
    Merror error{String(reason)};
    sendOwner(error);
}

bool Transfer::handle(Message* message) {
    switch (message->kind()) {
    case kind::AloadFile: {
        const auto* piece = static_cast<AloadFile*>(message);
        // The rest of a file let go before this one is not this file's; it still shows the
        // line is alive.
        if (!m_download || m_download->takes(*piece)) m_bytes += piece->length;
        // A download already given up stays given up.
        if (m_piece.busy()) m_piece.start();
        m_counted = pc_time();
        char text[64];
        std::snprintf(text, sizeof text, "Transfer In Progress (%ld) bytes", long(m_bytes));
        logStream << "Transfer : " << text << std::endl;
        (void)m_note->SetText(text);
        (void)m_note->Render();
        forward(message);
        return true;
    }
    case kind::Mtime: {
        // The clocks below go on; the dialog must not stay up over a download that has stopped.
        const std::time_t now = pc_time();
        const int seconds = int(now - m_counted);
        m_counted = now;
        if (lineLost) {
            failed("Connection to Vornakel lost - try again");
        } else if (m_piece.tick(seconds)) {
            Merror error{String("No data for 60 seconds")};
            sendOwner(error);
        }
        forward(message);
        return true;
    }
    case kind::Merror:
        // The owner ends the download with this text and takes the dialog down.
        m_piece.finish();
        forward(message);
        return true;
    default:
        return false;
    }
}
