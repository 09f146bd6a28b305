#include "competition/FilterDialogs.h"

#include "base/log.h"
#include "message/Channel.h"
#include "message/Messages.h"
#include "ui/Button.h"

#include <cstring>

namespace {
constexpr ButtonRow kFilterOk{"ok", {298, 295, 99, 22}, "bokup", "bokdo", "bokbl"};
constexpr ButtonRow kFilterCancel{"cancel", {414, 295, 99, 22}, "bcancup", "bcancdo", "bcancbl"};

template <class K> void sendChoice(Channel& from, Address owner, int32_t choice) {
    K ok(choice);
    from.sendto(ok, owner);
}
template <class K> void sendEnd(Channel& from, Address owner) {
    K end;
    from.sendto(end, owner);
}

const ChoiceDesign kCompDesign{
    "FilterComp",
    "clubft",
    {{"club", 302, 210}, {"ladder", 302, 240}, {"league", 425, 210}, {"knockout", 425, 240}},
    4,
    sendChoice<Mfilter_comp_ok>,
    sendEnd<Mfilter_comp_cancel>};

const ChoiceDesign kMemberDesign{"FilterMember",
                                 "clubfm",
                                 {{"yes", 387, 210}, {"no", 387, 240}},
                                 2,
                                 sendChoice<Mfilter_member_ok>,
                                 sendEnd<Mfilter_member_cancel>};
} // namespace

FilterComp::FilterComp(Address owner, int8_t competitionType)
    : ChoiceFilter(kCompDesign, owner, competitionType) {}

FilterMember::FilterMember(Address owner, int8_t membershipType)
    : ChoiceFilter(kMemberDesign, owner, membershipType) {}

ChoiceFilter::ChoiceFilter(const ChoiceDesign& design, Address owner, int8_t choice)
    : Dialog(design.name, owner, false, design.picture, Point(187, 152)), m_design(design),
      m_choice(choice) {
    m_ok = buildButton(kFilterOk);
    m_cancel = buildButton(kFilterCancel);
    (void)buttons.append(m_ok);
    (void)buttons.append(m_cancel);
    for (int i = 0; i < design.radioCount; ++i) {
        const ChoiceDesign::Radio& r = design.radios[i];
        m_radios[i] =
            buildButton({r.name, Rect(r.x, r.y, 15, 15), "rbyellon", "rbyellot", "rbyellof"});
        (void)radioA.append(m_radios[i]);
    }
    if (choice >= 0 && choice < design.radioCount)
        (void)m_radios[choice]->SetState(1);
    else
        logStream << design.name << ": unexpected case" << std::endl;
    finish();
}

ChoiceFilter::~ChoiceFilter() {
    traceGone();
    delete m_ok;
    delete m_cancel;
    for (Button* b : m_radios) delete b;
}

Button* ChoiceFilter::button(const char* name) const {
    for (int i = 0; i < m_design.radioCount; ++i)
        if (std::strcmp(m_design.radios[i].name, name) == 0) return m_radios[i];
    return namedButton(name, {{"ok", m_ok}, {"cancel", m_cancel}}, m_common.get());
}

void ChoiceFilter::clicked() {
    // The choice follows the radios; with none pressed it stays what it was.
    for (int i = 0; i < m_design.radioCount; ++i)
        if (pressed(m_radios[i])) {
            m_choice = int8_t(i);
            break;
        }
    if (barClicked()) return;
    if (pressed(m_ok)) return m_design.ok(*m_l, m_owner, m_choice);
    if (pressed(m_cancel)) return m_design.cancel(*m_l, m_owner);
}
