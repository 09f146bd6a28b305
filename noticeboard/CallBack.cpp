#include "noticeboard/CallBack.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/RangeField.h"
#include "ui/loaders.h"

#include <cstdlib>
#include <cstring>

int32_t callbackMinutes(int32_t h1, int32_t m1, int32_t h2, int32_t m2) {
    if (h2 < h1 || (h2 == h1 && m2 < m1)) h2 += 24;
    return (h2 - h1) * 60 + m2 - m1;
}

namespace {
struct SpinRow {
    const char* name;
    Rect rect;
    int32_t maximum;
    bool hour;
};
const SpinRow kSpins[] = {
    {"hour1", {257, 247, 28, 11}, 23, true},
    {"minute1", {323, 247, 28, 11}, 59, false},
    {"hour2", {434, 247, 28, 11}, 23, true},
    {"minute2", {500, 247, 28, 11}, 59, false},
};
} // namespace

CallBack::CallBack(Address owner) : Screen("CallBack", owner, true) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("callback");
    m_overlay = new_Overlay(d.full_frame, m_picture, Point(168, 143));
    m_cancel = new_Button("cancel", d.full_frame, Rect(286, 300, 99, 22),
                          screenLook("bcancup", "bcancdo", "bcancbl"));
    m_ok = new_Button("ok", d.full_frame, Rect(395, 300, 99, 22),
                      screenLook("bokup", "bokdo", "bokbl"));
    m_dontCall = new_Button("dontcall", d.full_frame, Rect(540, 274, 11, 11),
                            screenLook("rbyellon", "rbyellot", "rbyellof"));
    m_number =
        new_Field("callback", d.full_frame, Rect(367, 189, 143, 13), d.normal_font, d.text_cursor);
    (void)m_number->SetText(param->callbackNumber.c_str());
    for (int i = 0; i < 4; ++i) {
        const SpinRow& row = kSpins[i];
        const int32_t value = row.hour ? param->serviceHour : param->serviceMinute;
        m_spins[i] = new_IntRangeField(row.name, d.full_frame, row.rect, d.normal_font,
                                       d.text_cursor, value, 0, row.maximum);
        (void)intRanges.append(m_spins[i]);
    }
    (void)buttons.append(m_cancel);
    (void)buttons.append(m_ok);
    (void)toggles.append(m_dontCall);
    m_numberEntry = new DataEntry(0, m_number);
    (void)entries.append(m_numberEntry);
    m_common = new Common;
    (void)buttons.append(m_common->help);
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

CallBack::~CallBack() {
    logStream << "~CallBack" << std::endl;
    (void)m_overlay->Show(0);
    delete m_cancel;
    delete m_ok;
    delete m_dontCall;
    delete m_numberEntry;
    delete m_number;
    for (IntRangeField*& spin : m_spins) {
        delete spin;
        spin = nullptr;
    }
    delete m_overlay;
    delete m_picture;
    delete m_common;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void CallBack::stop() {
    closeChannels("CallBack::stop()");
}

void CallBack::okPressed() {
    int32_t at[4];
    for (int i = 0; i < 4; ++i)
        at[i] = int32_t(std::strtol(m_spins[i]->field->GetText(), nullptr, 10));
    const int32_t available = callbackMinutes(at[0], at[1], at[2], at[3]);
    if (available <= 0) {
        Mcallback_end end;
        sendOwner(end);
        return;
    }
    callback record;
    std::memset(&record, 0, sizeof record);
    copyText(record.player, 21, param->nickname);
    record.available = int16_t(available);
    // Refused at once, no answer would ever come: say why, so the player can cancel.
    if (vkCreate(4, &record) < 0) sendError(*m_l, m_owner, vkErrorText, 1);
}

void CallBack::clicked() {
    if (m_common->help->GetState() == 1) {
        Mhelp help(self().value());
        sendOwner(help);
    } else if (m_cancel->GetState() == 1) {
        Mcallback_cancel cancel;
        sendOwner(cancel);
    } else if (m_dontCall->GetState() == 1) {
        Mcallback_end end;
        sendOwner(end);
    } else if (m_ok->GetState() == 1) {
        okPressed();
    }
}

void CallBack::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        Render();
        break;
    case kind::Mmouse_lup:
        clicked();
        Panel::service(message);
        break;
    case kind::Acreate: {
        Mcallback_end end;
        sendOwner(end);
        break;
    }
    case kind::Merror:
        sendError(*m_l, m_owner, static_cast<Merror*>(message)->text.c_str(), 1);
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
