#include "noticeboard/ParamBox.h"

#include "base/log.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "noticeboard/ProposalRows.h"
#include "service/Browser.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstring>
#include <string>

namespace {
constexpr int32_t kParamBoxFid = 10;
constexpr int32_t kParameterBrowser = 6;
} // namespace

ParamBox::ParamBox(Address owner, const char* game, const char* parameter)
    : Dialog("ParamBox", owner, true, "parambox", Point(206, 236)), m_game(game ? game : ""),
      m_name(parameter ? parameter : "") {
    DisplaySet& d = *displaySet;
    m_ok.reset(buildButton({"ok", {219, 286, 99, 22}, "bokup", "bokdo", "bokbl"}));
    m_cancel.reset(buildButton({"cancel", {219, 326, 99, 22}, "bcancup", "bcancdo", "bcancbl"}));
    m_up.reset(buildButton({"up", {324, 257, 23, 23}, "yup", "yupm", "bup"}));
    m_down.reset(buildButton({"down", {324, 321, 23, 23}, "ydown", "ydownm", "bdown"}));
    m_parameter.reset(
        new_Field("parameter", d.full_frame, Rect(221, 258, 80, 13), d.normal_font, d.text_cursor));
    m_values.reset(new_ScrollBox("valuelb", d.full_frame, Rect(352, 258, 80, 81), d.normal_font,
                                 d.high_font, d.hotfont, 1));
    (void)labels.append(m_parameter.get());
    (void)scrollBoxes.append(m_values.get());
    buildBar();
    // The bar's vorn and news are drawn and can be pressed, but do nothing here.
    for (Button* b : {m_cancel.get(), m_ok.get(), m_up.get(), m_down.get(), m_common->help,
                      m_common->vorn, m_common->news})
        (void)buttons.append(b);
    (void)m_parameter->SetText(m_name.c_str());
    onHelpPress(*m_common);
    onPress(m_cancel.get(), kind::Mparambox_cancel);
    onPress(m_ok.get(), [this] { okPressed(); });
    onPress(m_up.get(), [this] { (void)m_values->Scroll(1); });
    onPress(m_down.get(), [this] { (void)m_values->Scroll(0); });
    finishBare();
}

ParamBox::~ParamBox() {
    traceGone();
    (void)vkFileAbandon(kParamBoxFid);
    PendingRequest::pointerBack();
}

Button* ParamBox::button(const char* name) const {
    return namedButton(name,
                       {{"ok", m_ok.get()},
                        {"cancel", m_cancel.get()},
                        {"up", m_up.get()},
                        {"down", m_down.get()},
                        {"help", m_common->help}},
                       nullptr);
}

void ParamBox::failed(const char* text) {
    m_reading.finish();
    error(text);
}

void ParamBox::shown() {
    m_reading.start(kParamBoxFid);
    const std::string filter = std::string(m_game.c_str()) + "," + m_name.c_str();
    if (vkFileOpen(kParameterBrowser, kParamBoxFid, "game", filter.c_str()) < 0)
        failed(vkErrorText);
}

void ParamBox::next(Message* message) {
    auto* m = static_cast<Anext*>(message);
    if (m->fid != kParamBoxFid) return forward(message);
    m_reading.finish();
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

void ParamBox::okPressed() {
    const int s = m_values->GetState();
    if (s < 0) return error("Select a value");
    const char* value = m_values->GetField(s);
    Mparambox_ok ok{String(value ? value : "")};
    sendSelf(ok);
}

bool ParamBox::handle(Message* message) {
    switch (message->kind()) {
    case kind::Merror:
        failed(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Aopen: {
        const int32_t fid = static_cast<Aopen*>(message)->fid;
        if (vkFileNext(fid) < 0 && fid == kParamBoxFid) failed(vkErrorText);
        return true;
    }
    case kind::Anext:
        next(message);
        return true;
    case kind::Aclose:
        if (static_cast<Aclose*>(message)->fid != kParamBoxFid) {
            forward(message);
        } else if (m_values->GetCount() == 0) {
            m_reading.finish();
            error("No values for this parameter", 0);
        }
        return true;
    case kind::Mtime:
        if (m_reading.tick()) failed(vkTextTimedOut);
        forward(message);
        return true;
    default:
        return false;
    }
}
