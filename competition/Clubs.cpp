#include "competition/Clubs.h"

#include "base/log.h"
#include "base/mem.h"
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

bool empty(const Field* field) {
    const char* shown = field->GetText();
    return !shown || !*shown;
}
} // namespace

Process* openClubs(Address owner) {
    return new Clubs(owner);
}

Clubs::Clubs(Address owner) : Dialog("Clubs", owner, false, "clubs", Point(0, 127)) {
    m_search = buildButton(kSearch);
    m_new = buildButton(kNew);
    m_notice = buildButton(kNotice);
    m_comp = buildButton(kComp);
    m_member = buildButton(kMember);
    m_compField = displayField("comp", Rect(23, 200, 110, 13));
    m_memberField = displayField("member", Rect(23, 232, 110, 13));
    m_compEntry = new DataEntry(0, m_compField);
    m_memberEntry = new DataEntry(0, m_memberField);
    (void)entries.append(m_compEntry);
    (void)entries.append(m_memberEntry);
    for (Button* b : {m_search, m_notice, m_new, m_comp, m_member}) (void)buttons.append(b);
    (void)m_compField->SetText(Club::CompetitionType2Value(m_competitionType));
    (void)m_memberField->SetText(Club::MembershipType2Value(m_membershipType));
    finish();
}

Clubs::~Clubs() {
    traceGone();
    // Children first: each puts back the part of this screen's picture that it covered, so
    // hiding this screen afterwards leaves the board clean.
    closeOwned(m_filterComp);
    closeOwned(m_filterMember);
    closeOwned(m_results);
    for (Process*& form : m_forms) closeOwned(form);
    for (Button* b : {m_search, m_new, m_notice, m_comp, m_member}) delete b;
    delete m_compEntry;
    delete m_memberEntry;
    delete m_compField;
    delete m_memberField;
}

Button* Clubs::button(const char* name) const {
    return namedButton(name,
                       {{"dosearch", m_search},
                        {"new", m_new},
                        {"notice", m_notice},
                        {"comp", m_comp},
                        {"member", m_member}},
                       m_common.get());
}

Process* Clubs::form(int8_t type) const {
    return type >= 0 && type < 4 ? m_forms[type] : nullptr;
}

void Clubs::clicked() {
    if (barClicked()) return;
    if (pressed(m_search)) {
        if (empty(m_compField)) return error("No competition type selected");
        if (empty(m_memberField)) return error("No membership filter selected");
        Mclubs_dosearch search;
        return sendSelf(search);
    }
    if (pressed(m_new)) {
        if (empty(m_compField)) return error("No competition type selected");
        Mclubs_new create;
        return sendSelf(create);
    }
    if (pressed(m_notice)) {
        Mclubs_notice notice;
        return sendOwner(notice);
    }
    if (pressed(m_comp)) {
        Mclubs_filtercomp comp;
        return sendSelf(comp);
    }
    if (pressed(m_member)) {
        Mclubs_filtermember member;
        return sendSelf(member);
    }
}

void Clubs::openForm() {
    Process* form = nullptr;
    switch (m_competitionType) {
    case Club::kClub:
        form = new NewClub(self(), 0, "");
        break;
    case Club::kLadder:
        form = new NewLadder(self(), 0, "");
        break;
    case Club::kLeague:
        form = new NewLeague(self(), 0, "");
        break;
    case Club::kKnockout:
        form = new NewKnockout(self(), 0, "");
        break;
    default:
        logStream << "Clubs:service: Mclubs_new unexpected case" << std::endl;
        return;
    }
    closeOwned(m_forms[m_competitionType]);
    m_forms[m_competitionType] = form;
}

bool Clubs::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mkey:
        // Not this screen's: the owner has the keys.
        forward(message);
        break;
    case kind::Mclubs_dosearch:
        closeOwned(m_results);
        m_results = new CandCList(self(), m_competitionType, m_membershipType);
        break;
    case kind::Mclubs_filtercomp:
        closeOwned(m_filterComp);
        m_filterComp = new FilterComp(self(), m_competitionType);
        break;
    case kind::Mclubs_filtermember:
        closeOwned(m_filterMember);
        m_filterMember = new FilterMember(self(), m_membershipType);
        break;
    case kind::Mclubs_new:
        openForm();
        break;
    case kind::Mfilter_comp_ok:
        closeOwned(m_filterComp);
        m_competitionType = int8_t(static_cast<Mfilter_comp_ok*>(message)->competition);
        (void)m_compField->SetText(Club::CompetitionType2Value(m_competitionType));
        break;
    case kind::Mfilter_comp_cancel:
        closeOwned(m_filterComp);
        break;
    case kind::Mfilter_member_ok:
        closeOwned(m_filterMember);
        m_membershipType = int8_t(static_cast<Mfilter_member_ok*>(message)->membership);
        (void)m_memberField->SetText(Club::MembershipType2Value(m_membershipType));
        break;
    case kind::Mfilter_member_cancel:
        closeOwned(m_filterMember);
        break;
    case kind::Mcandclist_ok:
        closeOwned(m_results);
        break;
    case kind::Mnewclub_end:
        closeOwned(m_forms[Club::kClub]);
        break;
    case kind::Mnewladder_end:
        closeOwned(m_forms[Club::kLadder]);
        break;
    case kind::Mnewleague_end:
        closeOwned(m_forms[Club::kLeague]);
        break;
    case kind::Mnewknockout_end:
        closeOwned(m_forms[Club::kKnockout]);
        break;
    default:
        return false;
    }
    return true;
}
