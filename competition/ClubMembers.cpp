#include "competition/ClubMembers.h"

#include "base/log.h"
#include "base/text.h"
#include "competition/CompetitionTable.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/PlayerCV.h"
#include "noticeboard/ProposalRows.h"
#include "noticeboard/TimeDialogs.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

namespace {
constexpr int32_t kMembersFid = 6;
constexpr int32_t kMemberBrowser = 5;

constexpr ButtonRow kMembersUp{"up", {245, 197, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kMembersDown{"down", {245, 267, 23, 23}, "ydown", "ydownm", "bdown"};
} // namespace

ClubMembers::ClubMembers(Address owner, const char* name, int32_t challenge)
    : Dialog("ClubMembers", owner, true, "clubel", Point(165, 140)),
      m_competitionName(name ? name : "") {
    DisplaySet& d = *displaySet;
    m_continue.reset(buildButton(kTableContinue));
    m_challenge.reset(buildButton(kTableChallenge));
    m_playercv.reset(buildButton(kTablePlayerCV));
    m_up.reset(buildButton(kMembersUp));
    m_down.reset(buildButton(kMembersDown));
    m_name.reset(
        new_Field("name", d.full_frame, Rect(240, 166, 315, 13), d.normal_font, d.text_cursor, 0));
    m_member.reset(new_ScrollBox("member", d.full_frame, Rect(272, 197, 274, 94), d.normal_font,
                                 d.high_font, d.hotfont, 1));
    (void)buttons.append(m_continue.get());
    // Without the flag the button is neither drawn nor pressable.
    if (challenge) (void)buttons.append(m_challenge.get());
    for (Button* b : {m_playercv.get(), m_up.get(), m_down.get()}) (void)buttons.append(b);
    m_nameEntry = std::make_unique<DataEntry>(0, m_name.get());
    (void)entries.append(m_nameEntry.get());
    (void)m_name->SetText(m_competitionName);
    (void)scrollBoxes.append(m_member.get());
    finish();
    // After the bar's, which the screen looks at first.
    onPress(m_continue.get(), kind::Mclubmember_end);
    onPress(m_challenge.get(), [this] { postSelf(kind::Mclubmember_challenge); });
    onPress(m_playercv.get(), [this] { postSelf(kind::Mclubmember_playercv); });
    onPress(m_up.get(), [this] { (void)m_member->Scroll(1); });
    onPress(m_down.get(), [this] { (void)m_member->Scroll(0); });
}

ClubMembers::~ClubMembers() {
    traceGone();
    // A close refused while a row is on its way would leave the fid taken.
    (void)vkFileAbandon(kMembersFid);
    PendingRequest::pointerBack();
}

Button* ClubMembers::button(const char* name) const {
    return namedButton(name,
                       {{"continue", m_continue.get()},
                        {"challenge", m_challenge.get()},
                        {"playercv", m_playercv.get()},
                        {"up", m_up.get()},
                        {"down", m_down.get()}},
                       m_common.get());
}

void ClubMembers::shown() {
    m_open.start(kMembersFid);
    m_searchRefused = false;
    // The service splits its filter at ',' and reads '*' as any: such a name would list
    // another club's members, or every club's.
    if (!filterNameSafe(m_competitionName)) return searchFailed(kFilterNameText, 1);
    if (vkFileOpen(kMemberBrowser, kMembersFid, "", m_competitionName) < 0)
        return searchFailed(vkErrorText, 1);
}

void ClubMembers::searchFailed(const char* text, int kind) {
    m_open.finish();
    m_row.finish();
    error(text, kind);
}

void ClubMembers::createFailed(const char* text) {
    m_create.finish();
    error(text, 1);
}

void ClubMembers::next(Message* message) {
    auto* m = static_cast<Anext*>(message);
    if (m->fid != kMembersFid) return forward(message);
    m_open.finish();
    m_row.finish();
    if (m->record == 0) return;
    const auto* row =
        static_cast<const clubmember*>(browserRecord(kMembersFid, kMemberBrowser, m->record));
    if (!row) {
        (void)vkFileClose(kMembersFid);
        return searchFailed("Unexpected record from the service", 2);
    }
    (void)m_member->SetField(m_rows, recordText(row->player).c_str());
    ++m_rows;
    if (vkFileNext(kMembersFid) < 0) return searchFailed(vkErrorText, 1);
    m_row.start(kMembersFid);
}

void ClubMembers::challenge() {
    const int s = m_member->GetState();
    if (s < 0) return error("No player has been selected");
    m_proposal = newChallenge(m_member->GetField(s));
    copyText(m_proposal.club, m_competitionName);
    openChild(m_gameDialog);
}

void ClubMembers::playerCV() {
    const int s = m_member->GetState();
    if (s < 0) return error("No player has been selected");
    openChild(m_cvPanel, m_member->GetField(s));
}

void ClubMembers::timeChosen(Message* message) {
    m_timeDialog.reset();
    if (createChallenge(m_proposal, *static_cast<Mnew_time_ok*>(message)) < 0)
        return createFailed(vkErrorText);
    m_create.start(RECORD_proposal);
}

bool ClubMembers::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        // While the proposal is on its way a click does nothing, not even the press.
        return m_create.busy();
    case kind::Aopen: {
        const int32_t fid = static_cast<Aopen*>(message)->fid;
        if (fid != kMembersFid) {
            forward(message);
            return true;
        }
        m_rows = 0;
        if (vkFileNext(kMembersFid) < 0)
            searchFailed(vkErrorText, 1);
        else
            m_open.start(kMembersFid); // its first row now, on a clock of its own
        return true;
    }
    case kind::Anext:
        next(message);
        return true;
    case kind::Aclose:
        if (static_cast<Aclose*>(message)->fid != kMembersFid) {
            forward(message);
            return true;
        }
        m_open.finish();
        m_row.finish();
        if (m_rows == 0 && !m_searchRefused) searchFailed("No club members found", 0);
        return true;
    case kind::Acreate:
        if (!m_create.busy()) {
            logStream << "ClubMembers::service: acreate unexpected case" << std::endl;
            return true;
        }
        m_create.finish();
        error("Proposal created", 0);
        return true;
    case kind::Merror:
        if (m_open.busy() || m_row.busy()) m_searchRefused = true;
        m_open.finish();
        m_row.finish();
        createFailed(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Mtime:
        if (m_open.tick() || m_row.tick()) searchFailed(vkTextTimedOut, 1);
        if (m_create.tick()) createFailed(vkTextTimedOut);
        forward(message);
        return true;
    case kind::Mnew_game_ok:
        m_gameDialog.reset();
        copyText(m_proposal.game, static_cast<Mnew_game_ok*>(message)->game);
        openChild(m_timeDialog);
        return true;
    case kind::Mnew_game_cancel:
        m_gameDialog.reset();
        return true;
    case kind::Mnew_time_ok:
        timeChosen(message);
        return true;
    case kind::Mnew_time_cancel:
        m_timeDialog.reset();
        return true;
    case kind::Mplayercv_ok:
        m_cvPanel.reset();
        return true;
    case kind::Mclubmember_challenge:
        challenge();
        return true;
    case kind::Mclubmember_playercv:
        playerCV();
        return true;
    default:
        return false;
    }
}
