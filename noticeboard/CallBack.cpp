/*
 * Asks a leaving player between which two times of day a call back would suit, and sends the
 * length of that span to the service as a record. The dialog does not close itself: it posts
 * cancel or end to its owner, which deletes it. A refused or failed request shows its error and
 * leaves the dialog open.
 */
#include "noticeboard/CallBack.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/RangeField.h"
#include "ui/loaders.h"

#include <cstdlib>
#include <cstring>

// An earlier second time counts as the next day: 22:30 to 01:15 gives (25 - 22) * 60 + 15 - 30 =
// 165. Equal times give 0, not a whole day.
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
// okPressed reads the spins by position, so the order must stay from hour, from minute, to hour,
// to minute.
const SpinRow kSpins[] = {
    {"hour1", {257, 247, 28, 11}, 23, true},
    {"minute1", {323, 247, 28, 11}, 59, false},
    {"hour2", {434, 247, 28, 11}, 23, true},
    {"minute2", {500, 247, 28, 11}, 59, false},
};
} // namespace

CallBack::CallBack(Address owner) : Dialog("CallBack", owner, true, "callback", Point(168, 143)) {
    DisplaySet& d = *displaySet;
    m_cancel.reset(buildButton({"cancel", {286, 300, 99, 22}, "bcancup", "bcancdo", "bcancbl"}));
    m_ok.reset(buildButton({"ok", {395, 300, 99, 22}, "bokup", "bokdo", "bokbl"}));
    m_dontCall.reset(
        buildButton({"dontcall", {540, 274, 11, 11}, "rbyellon", "rbyellot", "rbyellof"}));
    m_number.reset(
        new_Field("callback", d.full_frame, Rect(367, 189, 143, 13), d.normal_font, d.text_cursor));
    (void)m_number->SetText(param->callbackNumber.c_str());
    for (int i = 0; i < 4; ++i) {
        const SpinRow& row = kSpins[i];
        // Both times start at the same hour and minute, so OK pressed without a change gives a
        // span of 0.
        const int32_t value = row.hour ? param->serviceHour : param->serviceMinute;
        m_spins[i].reset(new_IntRangeField(row.name, d.full_frame, row.rect, d.normal_font,
                                           d.text_cursor, value, 0, row.maximum));
        (void)intRanges.append(m_spins[i].get());
    }
    (void)buttons.append(m_cancel.get());
    (void)buttons.append(m_ok.get());
    (void)toggles.append(m_dontCall.get());
    m_numberEntry = std::make_unique<DataEntry>(0, m_number.get());
    (void)entries.append(m_numberEntry.get());
    // Of the bar only help takes part.
    buildBar();
    (void)buttons.append(m_common->help);
    onHelpPress(*m_common);
    onPress(m_cancel.get(), kind::Mcallback_cancel);
    // A toggle stays down: while it is, every release that help and cancel leave ends here.
    onPress(m_dontCall.get(), kind::Mcallback_end);
    onPress(m_ok.get(), [this] { okPressed(); });
    finishBare();
}

CallBack::~CallBack() {
    traceGone();
}

void CallBack::okPressed() {
    int32_t at[4];
    for (int i = 0; i < 4; ++i)
        at[i] = int32_t(std::strtol(m_spins[i]->field->GetText(), nullptr, 10));
    const int32_t available = callbackMinutes(at[0], at[1], at[2], at[3]);
    // An empty span ends the dialog with no record made.
    if (available <= 0) return postOwner(kind::Mcallback_end);
    callback record;
    std::memset(&record, 0, sizeof record);
    copyText(record.player, param->nickname);
    // With hours up to 23 and minutes up to 59 the span is at most 1439, which fits 16 bits.
    record.available = int16_t(available);
    // Refused at once, no answer would ever come: say why, so the player can cancel.
    if (vkCreate(RECORD_callback, &record) < 0) error(vkErrorText);
}

// Acreate answers the request made in okPressed, and only then is the owner told to end.
bool CallBack::handle(Message* message) {
    switch (message->kind()) {
    case kind::Acreate:
        postOwner(kind::Mcallback_end);
        return true;
    case kind::Merror:
        error(static_cast<Merror*>(message)->text.c_str());
        return true;
    default:
        return false;
    }
}
