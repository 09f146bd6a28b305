/*
 * Lets the player pick one installed game and reports the choice to the owner. One class serves
 * two variants, and the filter flag picks the texts, the toggle, the cancel message and the answer
 * sent. The constructor builds the widgets, calls finish() and then binds the presses. populate()
 * copies the names from the shared param configuration into the list, and okPressed() reads the
 * selection back from it.
 */
#include "noticeboard/GameDialogs.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/client.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <algorithm>

namespace {
constexpr ButtonRow kGameUp{"yup", {314, 186, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kGameDown{"ydown", {314, 233, 23, 23}, "ydown", "ydownm", "bdown"};
constexpr ButtonRow kAll{"rbyello", {473, 262, 15, 15}, "rbyellon", "rbyellot", "rbyellof"};
constexpr Rect kGameOk{298, 295, 99, 22};
constexpr Rect kGameCancel{414, 295, 99, 22};
} // namespace

GameDialog::GameDialog(Address owner, bool filter)
    : Dialog(filter ? "FilterGame" : "NewGame", owner, false, filter ? "gamfp" : "gamfo",
             Point(187, 152)),
      m_filter(filter) {
    DisplaySet& d = *displaySet;
    // Only the first string depends on the variant; the place and the other strings are shared.
    m_ok.reset(buildButton({filter ? "bokup" : "ok", kGameOk, "bokup", "bokdo", "bokbl"}));
    m_cancel.reset(
        buildButton({filter ? "bcancup" : "cancel", kGameCancel, "bcancup", "bcancdo", "bcancbl"}));
    m_up.reset(buildButton(kGameUp));
    m_down.reset(buildButton(kGameDown));
    // Stays null for a new proposal, so later uses test m_all first.
    if (filter) m_all.reset(buildButton(kAll));
    m_list.reset(new_ScrollBox("gamesb", d.full_frame, Rect(343, 188, 141, 67), d.normal_font,
                               d.high_font, d.hotfont, 1));
    for (Button* b : {m_ok.get(), m_cancel.get(), m_up.get(), m_down.get()})
        (void)buttons.append(b);
    if (m_all) (void)toggles.append(m_all.get());
    (void)scrollBoxes.append(m_list.get());
    buildBar();
    // A new proposal's list is filled once; the filter's at every showing.
    if (!filter) (void)populate();
    finish();
    // After the bar's, which finish() registers.
    onPress(m_ok.get(), [this] { okPressed(); });
    onPress(m_cancel.get(), filter ? kind::Mfilter_game_cancel : kind::Mnew_game_cancel);
    // Scroll takes a direction: 1 for the up arrow, 0 for the down arrow.
    onPress(m_up.get(), [this] { (void)m_list->Scroll(1); });
    onPress(m_down.get(), [this] { (void)m_list->Scroll(0); });
}

GameDialog::~GameDialog() {
    traceGone();
}

int GameDialog::populate() {
    logStream << name() << "::populate" << std::endl;
    // A negative count becomes 0, so the loop is skipped and 0 returned.
    const int n = std::max(0, int(param->games.count()));
    for (int i = 0; i < n; ++i) (void)m_list->SetField(i, param->games.at(i)->name.c_str());
    return n;
}

void GameDialog::shown() {
    if (m_filter) (void)populate();
}

void GameDialog::okPressed() {
    // A negative line means no selection and leaves game null. With the toggle on that still
    // passes: line -1 sends 1 and an empty name.
    const int line = m_list->GetState();
    const char* game = line >= 0 ? m_list->GetField(line) : nullptr;
    const bool all = m_all && m_all->GetState() == 1;
    if (!game && !all) return error("You must select a game");
    if (m_filter) {
        Mfilter_game_ok ok(all ? 1 : 0, String(game ? game : ""));
        return sendOwner(ok);
    }
    // game cannot be null here: without the toggle, all is false, so the check above has already
    // returned.
    Mnew_game_ok ok{String(game)};
    sendOwner(ok);
}
