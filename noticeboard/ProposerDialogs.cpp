/*
 * Runs both proposer dialogs from one class, with m_filter choosing the differences. Once the
 * dialog is shown, it opens the player's clubs as a browser and fills the list by a chain of
 * answers: the open asks for the first record, and a club row that arrives asks for the next until
 * record 0 ends the chain. OK reads the typed nickname and the selected club and sends both to the
 * owner, in a message of the dialog's own kind. The browser stays open after its last row, until
 * the destructor abandons it.
 */
#include "noticeboard/ProposerDialogs.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <string>

namespace {
// The open, the requests for records, the row lookup and the abandon must agree on this fid;
// onNext forwards answers that carry another.
constexpr int32_t kProposerFid = 2;
// Given both to the open and to browserRecord, which returns null when the type does not match the
// browser on the fid.
constexpr int32_t kClubBrowser = 4;

constexpr ButtonRow kProposerOk{"bokup", {298, 295, 99, 22}, "bokup", "bokdo", "bokbl"};
constexpr ButtonRow kProposerCancel{"bcancup", {414, 295, 99, 22}, "bcancup", "bcancdo", "bcancbl"};
constexpr ButtonRow kProposerUp{"yup", {200, 184, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kProposerDown{"ydown", {200, 229, 23, 23}, "ydown", "ydownm", "bdown"};
constexpr ButtonRow kAnyone{"rbyello", {559, 272, 15, 15}, "rbyellon", "rbyellot", "rbyellof"};
} // namespace

ProposerDialog::ProposerDialog(Address owner, bool filter)
    : Dialog(filter ? "FilterProposer" : "NewProposer", owner, true, filter ? "plafp" : "plafo",
             Point(187, 152)),
      m_filter(filter) {
    DisplaySet& d = *displaySet;
    m_ok.reset(buildButton(kProposerOk));
    m_cancel.reset(buildButton(kProposerCancel));
    m_up.reset(buildButton(kProposerUp));
    m_down.reset(buildButton(kProposerDown));
    m_anyone.reset(buildButton(kAnyone));
    m_player.reset(
        new_Field("playerf", d.full_frame, Rect(229, 273, 195, 13), d.normal_font, d.text_cursor));
    m_clubs.reset(new_ScrollBox("clubsb", d.full_frame, Rect(229, 186, 372, 65), d.normal_font,
                                d.high_font, d.hotfont, 1));
    for (Button* b : {m_ok.get(), m_cancel.get(), m_up.get(), m_down.get()})
        (void)buttons.append(b);
    // The filter's anyone stays down until clicked again; the new proposal's is a push.
    (void)(filter ? toggles.append(m_anyone.get()) : buttons.append(m_anyone.get()));
    (void)fields.append(m_player.get());
    (void)scrollBoxes.append(m_clubs.get());
    // The count starts at 2 and runs from 2 to 8. In the filter m_players stays null, so code
    // shared by the two dialogs must not use it.
    if (!filter) {
        m_players.reset(new_IntRangeField("players", d.full_frame, Rect(471, 273, 26, 13),
                                          d.normal_font, d.text_cursor, 2, 2, 8));
        (void)intRanges.append(m_players.get());
    }
    finish();
    // After the bar's, which finish() registers.
    onPress(m_ok.get(), [this] { okPressed(); });
    onPress(m_cancel.get(), filter ? kind::Mfilter_proposer_cancel : kind::Mnew_proposer_cancel);
    onPress(m_up.get(), [this] { (void)m_clubs->Scroll(1); });
    onPress(m_down.get(), [this] { (void)m_clubs->Scroll(0); });
    // The filter's button sits in toggles, and handle() fills the field for it instead.
    if (!filter) onPress(m_anyone.get(), [this] { (void)m_player->SetText("ANYONE"); });
}

ProposerDialog::~ProposerDialog() {
    // OK, cancel or a teardown halfway through the list all come through here, so an answer chain
    // still running is given up too.
    traceGone();
    (void)vkFileAbandon(kProposerFid);
}

void ProposerDialog::shown() {
    m_reading.start(kProposerFid);
    // The clubs the player is a member of. A failed open leaves the list empty: a nickname or
    // anyone can still be chosen.
    const std::string filter = std::string(param->nickname.c_str()) + ",Member";
    (void)vkFileOpen(kClubBrowser, kProposerFid, "", filter.c_str());
}

// Each row is asked for by the one before it, so a return ahead of the last call ends the reading
// and keeps the rows already listed.
void ProposerDialog::onNext(Message* message) {
    auto* next = static_cast<Anext*>(message);
    if (next->fid != kProposerFid) return forward(message);
    // Comes before the test for the end, so that an empty list finishes the wait as well.
    m_reading.finish();
    if (next->record == 0) return;
    const auto* record =
        static_cast<const club*>(browserRecord(kProposerFid, kClubBrowser, next->record));
    // A handle that is no row of this browser stops the chain here; the record must not be read
    // without this test.
    if (!record) return;
    (void)m_clubs->AddField(recordText(record->name).c_str());
    (void)vkFileNext(kProposerFid);
}

// True keeps a message from the dialog's further handling; false lets it go on, as a mouse release
// must to reach the buttons.
bool ProposerDialog::handle(Message* message) {
    switch (message->kind()) {
    case kind::Aopen:
        (void)vkFileNext(static_cast<Aopen*>(message)->fid);
        return true;
    case kind::Anext:
        onNext(message);
        return true;
    case kind::Aclose:
        return true;
    case kind::Merror:
        error(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Mmouse_lup:
        // Not one of the presses: while the filter's toggle is down, every release, before
        // the buttons act, puts anyone in the field.
        if (m_filter && m_anyone->GetState() == 1) (void)m_player->SetText("ANYONE");
        return false;
    default:
        return false;
    }
}

void ProposerDialog::okPressed() {
    // A negative state means no line is selected, and club is then null.
    const int line = m_clubs->GetState();
    const char* club = line >= 0 ? m_clubs->GetField(line) : nullptr;
    const char* nickname = m_player->GetText();
    if (m_filter) {
        // Past this test at least one of the two is there, so the name check below never gets a
        // null club: with an empty nickname the club must be set.
        if (!club && nickname[0] == '\0') return error("You must select a player or club");
        // Whichever of the two the search will use goes into its filter as it stands.
        if (!filterNameSafe(nickname[0] ? nickname : club)) return error(kFilterNameText);
        // Both go out even when the nickname alone was checked: "rook7" typed with a club selected
        // sends the two of them.
        Mfilter_proposer_ok ok{String(nickname), String(club ? club : "")};
        return sendOwner(ok);
    }
    Mnew_proposer_ok ok{String(nickname), String(club ? club : ""), m_players->GetValue()};
    sendOwner(ok);
}
