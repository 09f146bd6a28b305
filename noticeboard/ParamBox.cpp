#include "noticeboard/ParamBox.h"

#include "base/log.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "service/Browser.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstring>
#include <string>

namespace {
constexpr int32_t kParamBoxFid = 10;
constexpr int32_t kParameterBrowser = 6;
} // namespace

ParamBox::ParamBox(Address owner, const char* game, const char* parameter)
    : Screen("ParamBox", owner, true), m_game(game ? game : ""),
      m_name(parameter ? parameter : "") {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("parambox");
    m_overlay = new_Overlay(d.full_frame, m_picture, Point(206, 236));
    m_ok = new_Button("ok", d.full_frame, Rect(219, 286, 99, 22),
                      screenLook("bokup", "bokdo", "bokbl"));
    m_cancel = new_Button("cancel", d.full_frame, Rect(219, 326, 99, 22),
                          screenLook("bcancup", "bcancdo", "bcancbl"));
    m_up = new_Button("up", d.full_frame, Rect(324, 257, 23, 23), screenLook("yup", "yupm", "bup"));
    m_down = new_Button("down", d.full_frame, Rect(324, 321, 23, 23),
                        screenLook("ydown", "ydownm", "bdown"));
    m_parameter =
        new_Field("parameter", d.full_frame, Rect(221, 258, 80, 13), d.normal_font, d.text_cursor);
    m_values = new_ScrollBox("valuelb", d.full_frame, Rect(352, 258, 80, 81), d.normal_font,
                             d.high_font, d.hotfont, 1);
    (void)labels.append(m_parameter);
    (void)scrollBoxes.append(m_values);
    m_common = new Common;
    for (Button* b : {m_cancel, m_ok, m_up, m_down, m_common->help, m_common->vorn, m_common->news})
        (void)buttons.append(b);
    (void)m_parameter->SetText(m_name.c_str());
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

ParamBox::~ParamBox() {
    logStream << "~ParamBox" << std::endl;
    (void)m_overlay->Show(0);
    for (Button* b : {m_ok, m_cancel, m_up, m_down}) delete b;
    delete m_parameter;
    delete m_values;
    delete m_overlay;
    delete m_picture;
    delete m_common;
    (void)vkFileClose(kParamBoxFid);
    setCursor(kCursorPointer);
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void ParamBox::stop() {
    closeChannels("ParamBox::stop()");
}

Button* ParamBox::button(const char* name) const {
    if (std::strcmp(name, "ok") == 0) return m_ok;
    if (std::strcmp(name, "cancel") == 0) return m_cancel;
    if (std::strcmp(name, "up") == 0) return m_up;
    if (std::strcmp(name, "down") == 0) return m_down;
    if (std::strcmp(name, "help") == 0) return m_common->help;
    return nullptr;
}

void ParamBox::failed(const char* text) {
    m_wait.stop();
    setCursor(kCursorPointer);
    sendError(*m_l, m_owner, text, 1);
}

void ParamBox::show() {
    (void)m_overlay->Show(1);
    Render();
    setCursor(kCursorWait);
    const std::string filter = std::string(m_game.c_str()) + "," + m_name.c_str();
    if (vkFileOpen(kParameterBrowser, kParamBoxFid, "game", filter.c_str()) < 0)
        return failed(vkErrorText);
    m_wait.start();
}

void ParamBox::next(Message* message) {
    auto* m = static_cast<Anext*>(message);
    if (m->fid != kParamBoxFid) return forward(message);
    m_wait.stop();
    setCursor(kCursorPointer);
    if (m->record == 0) return;
    const auto* record =
        static_cast<const ::parameter*>(browserRecord(kParamBoxFid, kParameterBrowser, m->record));
    if (!record) {
        (void)vkFileClose(kParamBoxFid);
        return failed("Unexpected record from the service");
    }
    (void)m_values->AddField(recordText(record->value).c_str());
    if (vkFileNext(kParamBoxFid) < 0) failed(vkErrorText);
}

void ParamBox::clicked() {
    auto down = [](Button* b) { return b->GetState() == 1; };
    if (down(m_common->help)) {
        Mhelp help(self().value());
        sendOwner(help);
    } else if (down(m_cancel)) {
        Mparambox_cancel cancel;
        sendOwner(cancel);
    } else if (down(m_ok)) {
        const int s = m_values->GetState();
        if (s < 0) return sendError(*m_l, m_owner, "Select a value", 1);
        const char* value = m_values->GetField(s);
        Mparambox_ok ok{String(value ? value : "")};
        sendSelf(ok);
    } else if (down(m_up)) {
        (void)m_values->Scroll(1);
    } else if (down(m_down)) {
        (void)m_values->Scroll(0);
    }
}

void ParamBox::service(Message* message) {
    switch (message->kind()) {
    case kind::Merror:
        failed(static_cast<Merror*>(message)->text.c_str());
        break;
    case kind::Mkey:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mgrey:
    case kind::Mrestore:
        Panel::service(message);
        break;
    case kind::Mmouse_lup:
        clicked();
        Panel::service(message);
        break;
    case kind::Aopen: {
        const int32_t fid = static_cast<Aopen*>(message)->fid;
        if (vkFileNext(fid) < 0 && fid == kParamBoxFid) failed(vkErrorText);
        break;
    }
    case kind::Anext:
        next(message);
        break;
    case kind::Aclose:
        if (static_cast<Aclose*>(message)->fid != kParamBoxFid) {
            forward(message);
        } else if (m_values->GetCount() == 0) {
            m_wait.stop();
            sendError(*m_l, m_owner, "No values for this parameter", 0);
        }
        break;
    case kind::Mshow:
        show();
        break;
    case kind::Mtime:
        if (m_wait.tick()) failed(vkTextTimedOut);
        forward(message);
        break;
    default:
        forward(message);
        break;
    }
}
