#include "screens/Transfer.h"

#include "base/log.h"
#include "message/Messages.h"
#include "platform/clock.h"
#include "screens/Download.h"
#include "screens/client.h"
#include "ui/BitMap.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

#include <cstdio>

namespace {
constexpr Point kTransferAt(110, 180);
constexpr Rect kNote(137, 237, 397, 11);
} // namespace

Transfer::Transfer(Address owner) : Screen("Transfer", owner, true) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("generror");
    m_overlay = new_Overlay(d.full_frame, m_picture, kTransferAt);
    m_note = new_Field("notef", d.full_frame, kNote, d.normal_font, d.text_cursor, 1);
    (void)labels.append(m_note);
    (void)m_note->SetText("Transfer In Progress");
    m_lastPiece = pc_time();
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

Transfer::~Transfer() {
    logStream << "~Transfer" << std::endl;
    (void)m_overlay->Show(0);
    delete m_overlay;
    delete m_picture;
    delete m_note;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void Transfer::stop() {
    closeChannels("Transfer::stop()");
}

void Transfer::failed(const char* reason) {
    if (m_failed) return;
    m_failed = true;
    Merror error{String(reason)};
    sendOwner(error);
}

void Transfer::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        Render();
        break;
    case kind::AloadFile: {
        m_bytes += static_cast<AloadFile*>(message)->length;
        m_lastPiece = pc_time();
        char text[64];
        std::snprintf(text, sizeof text, "Transfer In Progress (%ld) bytes", long(m_bytes));
        logStream << "Transfer : " << text << std::endl;
        (void)m_note->SetText(text);
        (void)m_note->Render();
        forward(message);
        break;
    }
    case kind::Mtime:
        // The clocks below go on; the dialog must not stay up over a download that has stopped.
        if (lineLost)
            failed("Connection to Vornakel lost - try again");
        else if (pc_time() - m_lastPiece >= kDownloadIdleSeconds)
            failed("No data for 60 seconds");
        forward(message);
        break;
    case kind::Merror:
        // The owner ends the download with this text and takes the dialog down.
        m_failed = true;
        forward(message);
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
    case kind::Mkey:
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
