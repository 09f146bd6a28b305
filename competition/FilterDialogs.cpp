/*
 * Runs two small choice dialogs from one class, with a constant design giving each its names,
 * picture, radios and messages. The constructor presses the radio of the starting choice. At a
 * mouse release handle reads the choice back from the radios, and a press of ok then sends it to
 * the owner; cancel sends no choice.
 */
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

// A radio's place in the list is the value sent: club 0, ladder 1, league 2, knockout 3. Another
// order would change what the owner receives.
const ChoiceDesign kCompDesign{
    "FilterComp",
    "clubft",
    {{"club", 302, 210}, {"ladder", 302, 240}, {"league", 425, 210}, {"knockout", 425, 240}},
    4,
    sendChoice<Mfilter_comp_ok>,
    kind::Mfilter_comp_cancel};

const ChoiceDesign kMemberDesign{"FilterMember",
                                 "clubfm",
                                 {{"yes", 387, 210}, {"no", 387, 240}},
                                 2,
                                 sendChoice<Mfilter_member_ok>,
                                 kind::Mfilter_member_cancel};
} // namespace

FilterComp::FilterComp(Address owner, int8_t competitionType)
    : ChoiceFilter(kCompDesign, owner, competitionType) {}

FilterMember::FilterMember(Address owner, int8_t membershipType)
    : ChoiceFilter(kMemberDesign, owner, membershipType) {}

ChoiceFilter::ChoiceFilter(const ChoiceDesign& design, Address owner, int8_t choice)
    : Dialog(design.name, owner, false, design.picture, Point(187, 152)), m_design(design),
      m_choice(choice) {
    m_ok.reset(buildButton(kFilterOk));
    m_cancel.reset(buildButton(kFilterCancel));
    (void)buttons.append(m_ok.get());
    (void)buttons.append(m_cancel.get());
    // Slots from radioCount on stay null, as m_radios[2] and m_radios[3] do for the yes and no
    // dialog.
    for (int i = 0; i < design.radioCount; ++i) {
        const ChoiceDesign::Radio& r = design.radios[i];
        m_radios[i].reset(
            buildButton({r.name, Rect(r.x, r.y, 15, 15), "rbyellon", "rbyellot", "rbyellof"}));
        (void)radioA.append(m_radios[i].get());
    }
    // A choice outside the radios, such as -1, leaves none pressed but stays in m_choice, so ok
    // reports it unchanged until a radio is picked.
    if (choice >= 0 && choice < design.radioCount)
        (void)m_radios[choice]->SetState(1);
    else
        logStream << design.name << ": unexpected case" << std::endl;
    finish();
    // After the bar's: the dialog tests its own buttons last.
    onPress(m_ok.get(), [this] { m_design.ok(*m_l, m_owner, m_choice); });
    onPress(m_cancel.get(), m_design.cancel);
}

ChoiceFilter::~ChoiceFilter() {
    traceGone();
}

// The loop must stop at radioCount: the names beyond it are null, which strcmp cannot take.
Button* ChoiceFilter::button(const char* name) const {
    for (int i = 0; i < m_design.radioCount; ++i)
        if (std::strcmp(m_design.radios[i].name, name) == 0) return m_radios[i].get();
    return namedButton(name, {{"ok", m_ok.get()}, {"cancel", m_cancel.get()}}, m_common.get());
}

bool ChoiceFilter::handle(Message* message) {
    // At a release the choice follows the radios first, before any press acts on it; with
    // none pressed it stays what it was.
    if (message->kind() != kind::Mmouse_lup) return false;
    for (int i = 0; i < m_design.radioCount; ++i)
        if (m_radios[i]->GetState() == 1) {
            m_choice = int8_t(i);
            break;
        }
    // False even after a change, so that the release still reaches the button handling.
    return false;
}
