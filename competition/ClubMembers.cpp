#include "competition/ClubMembers.h"

#include "base/log.h"
#include "base/mem.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/PlayerCV.h"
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
#include "noticeboard/ProposalRows.h"

#include <cstring>

namespace {
constexpr int32_t kMembersFid = 6;
constexpr int32_t kMemberBrowser = 5;
constexpr int32_t kProposalType = 16;

constexpr ButtonRow kMembersContinue{
    "continue", {258, 305, 99, 22}, "bcontup", "bcontdo", "bcontbl"};
constexpr ButtonRow kChallenge{"challenge", {374, 305, 99, 22}, "bchalup", "bchaldo", "bchalbl"};
constexpr ButtonRow kPlayerCV{"playercv", {490, 305, 99, 22}, "bplacvup", "bplacvdo", "bplacvbl"};
constexpr ButtonRow kMembersUp{"up", {245, 197, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kMembersDown{"down", {245, 267, 23, 23}, "ydown", "ydownm", "bdown"};
} // namespace

ClubMembers::ClubMembers(Address owner, const char* name, int32_t challenge)
    : Dialog("ClubMembers", owner, true, "clubel", Point(165, 140)),
      m_competitionName(name ? name : "") {
    DisplaySet& d = *displaySet;
    m_continue = buildButton(kMembersContinue);
    m_challenge = buildButton(kChallenge);
    m_playercv = buildButton(kPlayerCV);
    m_up = buildButton(kMembersUp);
    m_down = buildButton(kMembersDown);
    m_name =
        new_Field("name", d.full_frame, Rect(240, 166, 315, 13), d.normal_font, d.text_cursor, 0);
    m_member = new_ScrollBox("member", d.full_frame, Rect(272, 197, 274, 94), d.normal_font,
                             d.high_font, d.hotfont, 1);
    (void)buttons.append(m_continue);
    // Without the flag the button is neither drawn nor pressable.
    if (challenge) (void)buttons.append(m_challenge);
    for (Button* b : {m_playercv, m_up, m_down}) (void)buttons.append(b);
    m_nameEntry = new DataEntry(0, m_name);
    (void)entries.append(m_nameEntry);
    (void)m_name->SetText(m_competitionName);
    (void)scrollBoxes.append(m_member);
    finish();
}

ClubMembers::~ClubMembers() {
    traceGone();
    closeOwned(m_timeDialog);
    closeOwned(m_gameDialog);
    closeOwned(m_cvPanel);
    for (Button* b : {m_continue, m_challenge, m_playercv, m_up, m_down}) delete b;
    delete m_nameEntry;
    delete m_name;
    delete m_member;
    // A closeOwned refused while a row is on its way would leave the fid taken.
    (void)vkFileAbandon(kMembersFid);
    setCursor(kCursorPointer);
}

Button* ClubMembers::button(const char* name) const {
    return namedButton(name,
                       {{"continue", m_continue},
                        {"challenge", m_challenge},
                        {"playercv", m_playercv},
                        {"up", m_up},
                        {"down", m_down}},
                       m_common.get());
}

void ClubMembers::shown() {
    setCursor(kCursorWait);
    // The service splits its filter at ',' and reads '*' as any: such a name would list
    // another club's members, or every club's.
    if (!filterNameSafe(m_competitionName)) return searchFailed(kFilterNameText, 1);
    if (vkFileOpen(kMemberBrowser, kMembersFid, "", m_competitionName) < 0)
        return searchFailed(vkErrorText, 1);
    m_searchWait.start();
}

void ClubMembers::searchFailed(const char* text, int kind) {
    m_searchWait.stop();
    if (m_busy == 0) setCursor(kCursorPointer);
    error(text, kind);
}

void ClubMembers::createFailed(const char* text) {
    m_busy = 0;
    m_createWait.stop();
    setCursor(kCursorPointer);
    error(text, 1);
}

void ClubMembers::next(Message* message) {
    auto* m = static_cast<Anext*>(message);
    if (m->fid != kMembersFid) return forward(message);
    m_searchWait.stop();
    if (m_busy == 0) setCursor(kCursorPointer);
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
    m_searchWait.start();
}

void ClubMembers::challenge() {
    const int s = m_member->GetState();
    if (s < 0) return error("No player has been selected");
    m_proposal = proposal{};
    copyText(m_proposal.player, sizeof m_proposal.player, param->nickname);
    copyText(m_proposal.club, sizeof m_proposal.club, m_competitionName);
    copyText(m_proposal.opponent, sizeof m_proposal.opponent, m_member->GetField(s));
    m_proposal.number = 2;
    m_proposal.minskill = 1;
    m_proposal.maxskill = 10;
    closeOwned(m_gameDialog);
    m_gameDialog = new NewGame(self());
}

void ClubMembers::playerCV() {
    const int s = m_member->GetState();
    if (s < 0) return error("No player has been selected");
    closeOwned(m_cvPanel);
    m_cvPanel = new PlayerCV(self(), m_member->GetField(s));
}

void ClubMembers::timeChosen(Message* message) {
    auto* m = static_cast<Mnew_time_ok*>(message);
    closeOwned(m_timeDialog);
    copyText(m_proposal.start, sizeof m_proposal.start, m->now ? "NOW" : m->time.c_str());
    if (vkCreate(kProposalType, &m_proposal) < 0) return createFailed(vkErrorText);
    m_busy = 1;
    setCursor(kCursorWait);
    m_createWait.start();
}

bool ClubMembers::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        // While the proposal is on its way a click does nothing, not even the press.
        if (m_busy) return true;
        return false;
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
            m_searchWait.start();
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
        m_searchWait.stop();
        if (m_rows == 0) searchFailed("No club members found", 0);
        return true;
    case kind::Acreate:
        if (m_busy != 1) {
            logStream << "ClubMembers::service: acreate unexpected case" << std::endl;
            return true;
        }
        m_busy = 0;
        m_createWait.stop();
        setCursor(kCursorPointer);
        error("Proposal created", 0);
        return true;
    case kind::Merror:
        m_searchWait.stop();
        createFailed(static_cast<Merror*>(message)->text.c_str());
        return true;
    case kind::Mtime:
        if (m_searchWait.tick()) searchFailed(vkTextTimedOut, 1);
        if (m_createWait.tick()) createFailed(vkTextTimedOut);
        forward(message);
        return true;
    case kind::Mnew_game_ok:
        closeOwned(m_gameDialog);
        copyText(m_proposal.game, sizeof m_proposal.game,
                 static_cast<Mnew_game_ok*>(message)->game);
        m_timeDialog = new NewTime(self());
        return true;
    case kind::Mnew_game_cancel:
        closeOwned(m_gameDialog);
        return true;
    case kind::Mnew_time_ok:
        timeChosen(message);
        return true;
    case kind::Mnew_time_cancel:
        closeOwned(m_timeDialog);
        return true;
    case kind::Mplayercv_ok:
        closeOwned(m_cvPanel);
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

void ClubMembers::clicked() {
    if (barClicked()) return;
    if (pressed(m_continue)) {
        Mclubmember_end end;
        return sendOwner(end);
    }
    if (pressed(m_challenge)) {
        Mclubmember_challenge challenge;
        return sendSelf(challenge);
    }
    if (pressed(m_playercv)) {
        Mclubmember_playercv cv;
        return sendSelf(cv);
    }
    if (pressed(m_up)) return (void)m_member->Scroll(1);
    if (pressed(m_down)) return (void)m_member->Scroll(0);
}
