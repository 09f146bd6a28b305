/*
 * Keeps two codes, a competition type and a membership filter, and opens child dialogs that work
 * with them. A button press posts a message to the screen itself, and handle then opens the child,
 * so the opening happens in message handling and not inside the press. The child's closing message
 * comes back to handle, which destroys it and, after an accepted filter, stores the new code and
 * shows its name. The search and new buttons first test the shown names, so a code without a name
 * goes no further.
 */
#include "competition/Clubs.h"

#include "base/log.h"
#include "competition/CandCList.h"
#include "competition/Club.h"
#include "competition/FilterDialogs.h"
#include "competition/NewClub.h"
#include "competition/NewKnockout.h"
#include "competition/NewLadder.h"
#include "competition/NewLeague.h"
#include "message/Messages.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/loaders.h"

#include <cstring>

namespace {
constexpr ButtonRow kSearch{"dosearch", {39, 262, 99, 22}, "bsearup", "bseardo", "bsearbl"};
constexpr ButtonRow kNew{"new", {39, 287, 99, 22}, "bnewup", "bnewdo", "bnewbl"};
constexpr ButtonRow kNotice{"notice", {39, 315, 99, 22}, "bnotiup", "bnotido", "bnotibl"};
constexpr ButtonRow kComp{"comp", {139, 196, 23, 23}, "yright", "yrightm", "bright"};
constexpr ButtonRow kMember{"member", {139, 228, 23, 23}, "yright", "yrightm", "bright"};

Field* displayField(const char* name, Rect rect) {
    DisplaySet& d = *displaySet;
    return new_Field(name, d.full_frame, rect, d.normal_font, d.text_cursor, 0);
}

// Null text counts as empty too.
bool empty(const Field* field) {
    const char* shown = field->GetText();
    return !shown || !*shown;
}
} // namespace

// Allocated with new and not freed here: the caller takes ownership.
Process* openClubs(Address owner) {
    return new Clubs(owner);
}

// Both codes start at 0, so the fields open with "CLUB" and "Member" and a search can be made at
// once.
Clubs::Clubs(Address owner) : Dialog("Clubs", owner, false, "clubs", Point(0, 127)) {
    m_search.reset(buildButton(kSearch));
    m_new.reset(buildButton(kNew));
    m_notice.reset(buildButton(kNotice));
    m_comp.reset(buildButton(kComp));
    m_member.reset(buildButton(kMember));
    m_compField.reset(displayField("comp", Rect(23, 200, 110, 13)));
    m_memberField.reset(displayField("member", Rect(23, 232, 110, 13)));
    // An entry holds a bare pointer to its field, so the field is built first and, by the member
    // order, destroyed last.
    m_compEntry = std::make_unique<DataEntry>(0, m_compField.get());
    m_memberEntry = std::make_unique<DataEntry>(0, m_memberField.get());
    (void)entries.append(m_compEntry.get());
    (void)entries.append(m_memberEntry.get());
    for (Button* b : {m_search.get(), m_notice.get(), m_new.get(), m_comp.get(), m_member.get()})
        (void)buttons.append(b);
    (void)m_compField->SetText(Club::CompetitionType2Value(m_competitionType));
    (void)m_memberField->SetText(Club::MembershipType2Value(m_membershipType));
    finish();
    // After the bar's, which the screen looks at first.
    onPress(m_search.get(), [this] {
        if (!missing(true)) postSelf(kind::Mclubs_dosearch);
    });
    // A new competition needs only a type, so an empty membership field does not stop it.
    onPress(m_new.get(), [this] {
        if (!missing(false)) postSelf(kind::Mclubs_new);
    });
    onPress(m_notice.get(), kind::Mclubs_notice);
    onPress(m_comp.get(), [this] { postSelf(kind::Mclubs_filtercomp); });
    onPress(m_member.get(), [this] { postSelf(kind::Mclubs_filtermember); });
}

Clubs::~Clubs() {
    // The dialogs go first, with the members: each puts back the part of this screen's picture
    // that it covered, so hiding this screen afterwards leaves the board clean.
    traceGone();
}

Button* Clubs::button(const char* name) const {
    return namedButton(name,
                       {{"dosearch", m_search.get()},
                        {"new", m_new.get()},
                        {"notice", m_notice.get()},
                        {"comp", m_comp.get()},
                        {"member", m_member.get()}},
                       m_common.get());
}

// The type code is the slot number; -1 or 4 gives null instead of reading outside the array.
Process* Clubs::form(int8_t type) const {
    return type >= 0 && type < 4 ? m_forms[type].get() : nullptr;
}

// An unknown code shows up here as an empty field: type 7 has the name "", so the press ends in
// the error text and no message is posted.
bool Clubs::missing(bool membershipToo) {
    if (empty(m_compField.get())) {
        error("No competition type selected");
        return true;
    }
    if (membershipToo && empty(m_memberField.get())) {
        error("No membership filter selected");
        return true;
    }
    return false;
}

void Clubs::openForm() {
    std::unique_ptr<Process> form;
    switch (m_competitionType) {
    case Club::kClub:
        form = std::make_unique<NewClub>(self(), 0, "");
        break;
    case Club::kLadder:
        form = std::make_unique<NewLadder>(self(), 0, "");
        break;
    case Club::kLeague:
        form = std::make_unique<NewLeague>(self(), 0, "");
        break;
    case Club::kKnockout:
        form = std::make_unique<NewKnockout>(self(), 0, "");
        break;
    // Must return before the assignment below, where the code is used as an index into four slots.
    default:
        logStream << "Clubs:service: Mclubs_new unexpected case" << std::endl;
        return;
    }
    // The new one is up before the one it replaces goes.
    m_forms[m_competitionType] = std::move(form);
}

bool Clubs::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mkey:
        // Not this screen's: the owner has the keys.
        forward(message);
        break;
    case kind::Mclubs_dosearch:
        // The list takes both codes by value, so a search keeps the filters it was opened with.
        openChild(m_results, m_competitionType, m_membershipType);
        break;
    case kind::Mclubs_filtercomp:
        openChild(m_filterComp, m_competitionType);
        break;
    case kind::Mclubs_filtermember:
        openChild(m_filterMember, m_membershipType);
        break;
    case kind::Mclubs_new:
        openForm();
        break;
    case kind::Mfilter_comp_ok:
        // The dialog goes before the field is written: it puts back the picture it covered, which
        // could otherwise lay the old name over the new one. With competition 2 the code becomes 2
        // and the field shows "LEAGUE".
        m_filterComp.reset();
        m_competitionType = int8_t(static_cast<Mfilter_comp_ok*>(message)->competition);
        (void)m_compField->SetText(Club::CompetitionType2Value(m_competitionType));
        break;
    case kind::Mfilter_comp_cancel:
        // The code and the shown name keep the earlier choice.
        m_filterComp.reset();
        break;
    case kind::Mfilter_member_ok:
        // Closed before the text is set, for the same reason as the type dialog; membership 1 then
        // shows "NonMember".
        m_filterMember.reset();
        m_membershipType = int8_t(static_cast<Mfilter_member_ok*>(message)->membership);
        (void)m_memberField->SetText(Club::MembershipType2Value(m_membershipType));
        break;
    case kind::Mfilter_member_cancel:
        m_filterMember.reset();
        break;
    case kind::Mcandclist_ok:
        m_results.reset();
        break;
    // The message kind picks the slot, not the current type, which may have changed since the form
    // opened: a ladder form's end empties slot 1 even when the type is now 2.
    case kind::Mnewclub_end:
        m_forms[Club::kClub].reset();
        break;
    case kind::Mnewladder_end:
        m_forms[Club::kLadder].reset();
        break;
    case kind::Mnewleague_end:
        m_forms[Club::kLeague].reset();
        break;
    case kind::Mnewknockout_end:
        m_forms[Club::kKnockout].reset();
        break;
    default:
        // False tells the caller that the message was not taken here.
        return false;
    }
    return true;
}
