#include "screens/DispError.h"

#include "base/log.h"
#include "message/Messages.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

namespace {
const char* const kPictures[] = {"generror", "apperror", "syserror"};
constexpr Point kErrorAt(110, 180);
constexpr Rect kContinue(285, 258, 99, 22);
constexpr Rect kText(137, 237, 397, 11);
} // namespace

const char* DispError::pictureOf(int kind) {
    // Callers send only 0 to 2; anything else is a fault somewhere, so it shows as one.
    return kind >= 0 && kind <= 2 ? kPictures[kind] : kPictures[2];
}

DispError::DispError(const char* text, Address owner, int kind) : Screen("DispError", owner, true) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap(pictureOf(kind));
    m_overlay = new_Overlay(d.full_frame, m_picture, kErrorAt);
    m_continue =
        new_Button("bcontup", d.full_frame, kContinue, screenLook("bcontup", "bcontdo", "bcontbl"));
    (void)buttons.append(m_continue);
    m_text = new_Field("errorf", d.full_frame, kText, d.normal_font, d.text_cursor, 1);
    (void)labels.append(m_text);
    (void)m_text->SetText(text ? text : "");
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

DispError::~DispError() {
    logStream << "~DispError" << std::endl;
    (void)m_overlay->Show(0);
    delete m_overlay;
    delete m_picture;
    delete m_continue;
    delete m_text;
    delete m_second;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void DispError::stop() {
    closeChannels("DispError::stop()");
}

void DispError::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        Render();
        break;
    case kind::Mmouse_lup:
        if (m_continue->GetState() == 1) {
            Mdisperror_continue done;
            sendOwner(done);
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
    case kind::Merror:
        // One dialog on top at a time: a newer error replaces the one still up.
        delete m_second;
        m_second = new DispError(static_cast<Merror*>(message)->text.c_str(), self(), 1);
        break;
    case kind::Mdisperror_continue:
        delete m_second;
        m_second = nullptr;
        break;
    default:
        forward(message);
        break;
    }
}
