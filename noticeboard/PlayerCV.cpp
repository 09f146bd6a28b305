#include "noticeboard/PlayerCV.h"

#include "base/log.h"
#include "base/text.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "noticeboard/ProposalRows.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/TextBox.h"
#include "ui/loaders.h"

#include <cstring>

PlayerCV::PlayerCV(Address owner, const char* nickname)
    : Screen("PlayerCV()", owner, true), m_nickname(nickname ? nickname : "") {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("playercv");
    m_overlay = new_Overlay(d.full_frame, m_picture, Point(187, 152));
    m_ok = new_Button("ok", d.full_frame, Rect(308, 282, 99, 22),
                      screenLook("bokup", "bokdo", "bokbl"));
    m_name = new_Field("name", d.full_frame, Rect(271, 193, 185, 12), d.normal_font, d.text_cursor);
    m_cv = new_TextBox("cv", d.full_frame, Rect(271, 216, 234, 47), d.normal_font, d.text_cursor);
    (void)buttons.append(m_ok);
    m_nameEntry = new DataEntry(0, m_name);
    m_cvEntry = new DataEntry(1, m_cv);
    (void)entries.append(m_nameEntry);
    (void)entries.append(m_cvEntry);
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

PlayerCV::~PlayerCV() {
    logStream << "~PlayerCV" << std::endl;
    (void)m_overlay->Show(0);
    delete m_picture;
    delete m_overlay;
    delete m_ok;
    delete m_nameEntry;
    delete m_cvEntry;
    delete m_name;
    delete m_cv;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void PlayerCV::stop() {
    m_m.reset();
    m_l.reset();
    m_k.reset();
    m_a.reset();
}

void PlayerCV::show() {
    (void)m_overlay->Show(1);
    Render();
    player record;
    std::memset(&record, 0, sizeof record);
    copyText(record.nickname, 21, m_nickname.c_str());
    (void)vkFind(3, &record);
    (void)displaySet->display->SetCursor(kCursorWait);
}

void PlayerCV::found(Message* message) {
    (void)displaySet->display->SetCursor(kCursorPointer);
    auto* answer = static_cast<Afind*>(message);
    // Only a player record is read as one.
    if (std::strcmp(answer->object.c_str(), "player") != 0) return;
    const player* record = recordTable().find<player>(answer->record);
    if (!record) return;
    // Both widgets cut what they show to their own room.
    (void)m_name->SetText(recordText(record->nickname).c_str());
    const std::string cv = recordText(record->cv);
    (void)m_cv->SetText(cv.empty() ? "NO CV FOR THIS PLAYER" : cv.c_str());
}

void PlayerCV::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        show();
        break;
    case kind::Afind:
        found(message);
        break;
    case kind::Merror:
        sendError(*m_l, m_owner, static_cast<Merror*>(message)->text.c_str(), 1);
        (void)displaySet->display->SetCursor(kCursorPointer);
        break;
    case kind::Mmouse_lup:
        if (m_ok->GetState() == 1) {
            Mplayercv_ok ok;
            sendOwner(ok);
        }
        Panel::service(message);
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mkey:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
