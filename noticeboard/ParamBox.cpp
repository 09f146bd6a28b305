/*
 * Shows the values of one game parameter and lets the player pick one. Once the dialog is shown,
 * it opens a browser search filtered by game and parameter, and m_search turns the answers that
 * handle gives it into lines of the value list. Ok sends the selected line as Mparambox_ok.
 * Answers belonging to other searches are passed along, and closing the dialog abandons its own
 * search.
 */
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
// The search is opened on this fid and the destructor abandons the same one, so the two must stay
// equal.
constexpr int32_t kParamBoxFid = 10;
constexpr int32_t kParameterBrowser = 6;
} // namespace

// Null names become empty strings. The row callback uses m_values, which is created only in the
// body; that works because the search is not opened before shown runs.
ParamBox::ParamBox(Address owner, const char* game, const char* parameter)
    : Dialog("ParamBox", owner, true, "parambox", Point(206, 236)), m_game(game ? game : ""),
      m_name(parameter ? parameter : ""),
      m_search(
          kParameterBrowser, kParamBoxFid, "No values for this parameter",
          [this](const void* record) {
              (void)m_values->AddField(
                  recordText(static_cast<const ::parameter*>(record)->value).c_str());
          },
          [this](const char* text, int kind) { error(text, kind); }) {
    DisplaySet& d = *displaySet;
    m_ok.reset(buildButton({"ok", {219, 286, 99, 22}, "bokup", "bokdo", "bokbl"}));
    m_cancel.reset(buildButton({"cancel", {219, 326, 99, 22}, "bcancup", "bcancdo", "bcancbl"}));
    m_up.reset(buildButton({"up", {324, 257, 23, 23}, "yup", "yupm", "bup"}));
    m_down.reset(buildButton({"down", {324, 321, 23, 23}, "ydown", "ydownm", "bdown"}));
    m_parameter.reset(
        new_Field("parameter", d.full_frame, Rect(221, 258, 80, 13), d.normal_font, d.text_cursor));
    // The final 1 makes the lines selectable, which okPressed depends on.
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

// Abandoning the fid keeps an answer still on its way from reaching a dialog that is gone, and
// pointerBack deals with the wait cursor the search may have set.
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

// The filter is the game, a comma and the parameter: game "CHESS" with parameter "COLOUR" gives
// "CHESS,COLOUR". If the open is refused, the error is shown and the list stays empty.
void ParamBox::shown() {
    const std::string filter = std::string(m_game.c_str()) + "," + m_name.c_str();
    if (!m_search.open("game", filter.c_str())) error(vkErrorText);
}

// A negative state means no line is selected; the dialog then stays open with an error and sends
// nothing.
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
        // The search is ended before the error is shown, so it does not go on to time out as well.
        m_search.failed();
        error(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Aopen:
        // Another browser's open came here, not to its screen: read on, its rows reach it.
        if (!m_search.serve(*message)) (void)vkFileNext(static_cast<Aopen*>(message)->fid);
        return true;
    case kind::Anext:
    case kind::Aclose:
        // serve returns false for an answer that is not this search's, and that one is forwarded
        // instead of dropped.
        if (!m_search.serve(*message)) forward(message);
        return true;
    case kind::Mtime:
        // Lets the search count its waiting time; the tick then goes on to the others that need
        // it.
        m_search.tick();
        forward(message);
        return true;
    default:
        return false;
    }
}
