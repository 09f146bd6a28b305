/*
 * Lets the player put together a game proposal and sends it to the service. Pressing a choice
 * button opens a child dialog, whose ok message comes back through handle, which stores the choice
 * and shows it in the matching field. Pressing create checks that the fields are filled and posts
 * a message to this dialog; record then turns the choices into a proposal, and vkCreate sends it.
 * From then until Acreate, an error or a timeout, m_creating is busy and mouse clicks are
 * swallowed. The owner hears of both a cancel and a finished create through Mnewproposal_cancel,
 * with different texts.
 */
#include "noticeboard/NewProposal.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/ProposerDialogs.h"
#include "noticeboard/SkillDialogs.h"
#include "noticeboard/TimeDialogs.h"
#include "screens/client.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr ButtonRow kNewProposalCancel{
    "cancel", {39, 315, 99, 22}, "bcancup", "bcancdo", "bcancbl"};
constexpr ButtonRow kCreate{"create", {39, 287, 99, 22}, "bcreaup", "bcreado", "bcreabl"};
// The index order here is shared by the field names, the start texts, m_choices, m_fields and
// dialog(), so a change of order must be made in all of them.
constexpr int16_t kNewProposalRowY[4] = {164, 196, 228, 260}; // game, proposer, time, skill
constexpr const char* kNewProposalFieldNames[4] = {"gamef", "propf", "timef", "skillf"};
// The skill text must contain a dash, because record splits it there.
constexpr const char* kStart[4] = {"", "ANYONE", "NOW", "1-10"};

// A text and the record field it goes into, whose last byte is the NUL.
struct Part {
    const char* what;
    const char* text;
    size_t width;
};
} // namespace

NewProposal::NewProposal(Address owner)
    : Dialog("NewProposal", owner, true, "newprop", Point(0, 127)) {
    DisplaySet& d = *displaySet;
    m_cancel.reset(buildButton(kNewProposalCancel));
    m_create.reset(buildButton(kCreate));
    for (int i = 0; i < 4; ++i)
        m_choices[i].reset(buildButton(
            {"yright", {159, kNewProposalRowY[i], 23, 23}, "yright", "yrightm", "bright"}));
    for (int i = 0; i < 4; ++i) {
        m_fields[i].reset(new_Field(kNewProposalFieldNames[i], d.full_frame,
                                    Rect(23, int16_t(kNewProposalRowY[i] + 4), 130, 13),
                                    d.normal_font, d.text_cursor));
        (void)m_fields[i]->SetText(kStart[i]);
        (void)labels.append(m_fields[i].get());
    }
    for (Button* b : {m_cancel.get(), m_create.get(), m_choices[0].get(), m_choices[1].get(),
                      m_choices[2].get(), m_choices[3].get()})
        (void)buttons.append(b);
    // The choices come before the bar, cancel and create after it.
    onPress(m_choices[0].get(), [this] { (void)openChild(m_gameDialog); });
    onPress(m_choices[1].get(), [this] { (void)openChild(m_proposerDialog); });
    onPress(m_choices[3].get(), [this] { (void)openChild(m_skillDialog); });
    onPress(m_choices[2].get(), [this] { (void)openChild(m_timeDialog); });
    finish();
    onPress(m_cancel.get(), [this] {
        Mnewproposal_cancel cancel{String("")};
        sendOwner(cancel);
    });
    onPress(m_create.get(), [this] { createClicked(); });
}

NewProposal::~NewProposal() {
    traceGone();
    // No answer can bring the pointer back once this has gone.
    m_creating.finish();
}

// Null stands both for an index outside 0 to 3 and for a dialog that is not open.
Process* NewProposal::dialog(int i) const {
    Process* all[4] = {m_gameDialog.get(), m_proposerDialog.get(), m_timeDialog.get(),
                       m_skillDialog.get()};
    return i >= 0 && i < 4 ? all[i] : nullptr;
}

// Every check comes before the first copy, so a refused record is left all zero. The returned text
// may point into m_refusal, which the next too-long refusal overwrites, so it should be shown at
// once.
const char* NewProposal::record(proposal& out, int& kind) const {
    // Also clears the members that are not set below, so that nothing left on the caller's stack
    // is sent to the service.
    std::memset(&out, 0, sizeof out);
    // Refusals for length or date go out with kind 1; only a skill text without a dash changes it
    // to 2.
    kind = 1;
    const char* skill = m_fields[3]->GetText();
    const char* dash = std::strchr(skill, '-');
    if (!dash) {
        kind = 2;
        return "Invalid skill range";
    }
    // A cut name would put up a proposal for another player, game or club than chosen.
    const Part parts[] = {
        {"Your nickname", param->nickname.c_str(), sizeof out.player},
        {"The game's name", m_game.c_str(), sizeof out.game},
        {"The club's name", m_chosenClub.c_str(), sizeof out.club},
        {"The opponent's nickname", m_chosenOpponent.c_str(), sizeof out.opponent},
        {"The time", m_time.c_str(), sizeof out.start}};
    // The width counts the closing NUL: a 16-byte member takes 15 characters, and a text of 16 is
    // refused.
    for (const Part& p : parts)
        if (std::strlen(p.text) >= p.width) {
            m_refusal = std::string(p.what) + " is too long for a proposal";
            return m_refusal.c_str();
        }
    // NOW is a word and not a date, so it skips the date check.
    if (m_time != "NOW")
        if (const char* refused = pastDate(m_time.c_str())) return refused;
    copyText(out.player, param->nickname);
    copyText(out.game, m_game);
    copyText(out.club, m_chosenClub);
    copyText(out.opponent, m_chosenOpponent);
    out.number = int16_t(m_chosenNumber);
    // For "1-10" the first strtol stops at the dash and gives 1; the second starts just after it
    // and gives 10.
    out.minskill = int16_t(std::strtol(skill, nullptr, 10));
    out.maxskill = int16_t(std::strtol(dash + 1, nullptr, 10));
    copyText(out.start, m_time);
    return nullptr;
}

// Runs from the posted Mnewproposal_create, after createClicked has found every field filled.
void NewProposal::createPressed() {
    proposal out;
    int kind = 1;
    if (const char* refused = record(out, kind)) return error(refused, kind);
    // Refused at once, no answer would ever come: say why and take clicks again.
    if (vkCreate(RECORD_proposal, &out) < 0) return error(vkErrorText);
    // Started only once the request is accepted, so a refused one leaves the dialog free for
    // another try.
    m_creating.start();
}

// Shared by a service error and a timeout: the wait ends first, so clicks work again once the text
// is up.
void NewProposal::failed(const char* text) {
    m_creating.finish();
    error(text);
}

// At most one of club and opponent is left set. A player's name clears the club, "ANYONE" clears
// both, and without a player the club is taken and the opponent cleared. The number is stored in
// each case.
void NewProposal::onProposer(Message* message) {
    auto* m = static_cast<Mnew_proposer_ok*>(message);
    m_proposerDialog.reset();
    m_chosenNumber = m->number;
    const char* player = m->opponent.c_str();
    if (player[0] != '\0') {
        (void)m_fields[1]->SetText(player);
        m_chosenOpponent = std::strcmp(player, "ANYONE") == 0 ? "" : player;
        m_chosenClub = "";
        return;
    }
    (void)m_fields[1]->SetText(m->club.c_str());
    m_chosenClub = m->club;
    m_chosenOpponent = "";
}

bool NewProposal::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        // While the create is out the choices stay as they were sent.
        return m_creating.busy();
    case kind::Mnewproposal_create:
        createPressed();
        return true;
    case kind::Mnew_game_ok:
        m_game = static_cast<Mnew_game_ok*>(message)->game.c_str();
        m_gameDialog.reset();
        (void)m_fields[0]->SetText(m_game.c_str());
        return true;
    case kind::Mnew_proposer_ok:
        onProposer(message);
        return true;
    case kind::Mnew_skill_ok: {
        auto* m = static_cast<Mnew_skill_ok*>(message);
        m_skillDialog.reset();
        char text[32];
        // Gives the form that record reads back: 1 and 10 become "1-10". Two ints and a dash need
        // at most 23 characters, so 32 bytes are enough.
        std::snprintf(text, sizeof text, "%d-%d", int(m->minSkill), int(m->maxSkill));
        (void)m_fields[3]->SetText(text);
        return true;
    }
    case kind::Mnew_time_ok: {
        auto* m = static_cast<Mnew_time_ok*>(message);
        m_timeDialog.reset();
        m_time = m->now ? "NOW" : m->time.c_str();
        (void)m_fields[2]->SetText(m_time.c_str());
        return true;
    }
    case kind::Mnew_game_cancel:
        m_gameDialog.reset();
        return true;
    case kind::Mnew_proposer_cancel:
        m_proposerDialog.reset();
        return true;
    case kind::Mnew_skill_cancel:
        m_skillDialog.reset();
        return true;
    case kind::Mnew_time_cancel:
        m_timeDialog.reset();
        return true;
    case kind::Acreate: {
        m_creating.finish();
        Mnewproposal_cancel done{String("Proposal Created")};
        sendOwner(done);
        return true;
    }
    case kind::Merror:
        failed(static_cast<Merror*>(message)->text.c_str());
        return true;
    // The tick is forwarded even when it has just timed out the create, so whoever else relies on
    // it still gets it.
    case kind::Mtime:
        if (m_creating.tick()) failed(vkTextTimedOut);
        forward(message);
        return true;
    default:
        return false;
    }
}

// Stops at the first empty field, so one error is shown however many are missing. It looks at the
// shown texts, not at the stored choices.
void NewProposal::createClicked() {
    for (const auto& f : m_fields)
        if (f->GetText()[0] == '\0') return error("You must enter all values");
    postSelf(kind::Mnewproposal_create);
}
