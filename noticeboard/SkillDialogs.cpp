/*
 * Runs both skill dialogs on one slider, with m_filter choosing images, build order and message
 * kinds. Mouse messages go to the slider first and then on to the dialog's own handling, so the
 * thumbs have their final place before an OK press reads them. OK turns the two boundaries into a
 * first and last level and sends them to the owner.
 */
#include "noticeboard/SkillDialogs.h"

#include "base/log.h"
#include "message/Messages.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/ImageSet.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

namespace {
constexpr ButtonRow kSkillOk{"bokup", {298, 295, 99, 22}, "bokup", "bokdo", "bokbl"};
constexpr ButtonRow kSkillCancel{"bcancup", {414, 295, 99, 22}, "bcancup", "bcancdo", "bcancbl"};
// okPressed takes the boundaries as levels without scaling, so the ratio of these two sets the
// highest level: a step of 20 would give 15.
constexpr int kTrack = 300;
constexpr int kStep = 30;
} // namespace

SkillDialog::SkillDialog(Address owner, bool filter)
    : Dialog(filter ? "FilterSkill" : "NewSkill", owner, false, filter ? "skillfp" : "skillfo",
             Point(187, 152)),
      m_filter(filter) {
    m_ok.reset(buildButton(kSkillOk));
    m_cancel.reset(buildButton(kSkillCancel));
    (void)buttons.append(m_ok.get());
    (void)buttons.append(m_cancel.get());
    // The two build the same widgets in a different order.
    if (filter) {
        buildSlider();
        buildBar();
    } else {
        buildBar();
        buildSlider();
    }
    finish();
    // After the bar's, which finish() registers.
    onPress(m_ok.get(), [this] { okPressed(); });
    onPress(m_cancel.get(), filter ? kind::Mfilter_skill_cancel : kind::Mnew_skill_cancel);
}

SkillDialog::~SkillDialog() {
    traceGone();
}

// handle() and okPressed() use m_slider unchecked, so both branches of the constructor must call
// this.
void SkillDialog::buildSlider() {
    ImageTriple* look = screenLook("skillbar", "skillbdo", "skillbdo");
    m_slider.reset(
        new_Slider("skill", displaySet->full_frame, look->up, Point(252, 237), kTrack, kStep));
    (void)sliders.append(m_slider.get());
}

// The slider's codes are 1 for a move, 2 for a press and 3 for a release. Each case returns false,
// since the buttons need the same messages.
bool SkillDialog::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_move: {
        auto* m = static_cast<Mmouse_move*>(message);
        (void)m_slider->Mouse(1, Point(m->x, m->y));
        return false;
    }
    case kind::Mmouse_ldown: {
        auto* m = static_cast<Mmouse_ldown*>(message);
        (void)m_slider->Mouse(2, Point(m->x, m->y));
        return false;
    }
    case kind::Mmouse_lup: {
        auto* m = static_cast<Mmouse_lup*>(message);
        (void)m_slider->Mouse(3, Point(m->x, m->y));
        return false;
    }
    default:
        return false;
    }
}

void SkillDialog::okPressed() {
    int16_t low = 0, high = 0;
    m_slider->GetValues(&low, &high);
    // The levels between the thumbs: the one above the low boundary up to the high one.
    if (m_filter) {
        // Boundaries 3 and 5 enclose levels 4 and 5, hence the added one on the low side alone;
        // the full track, 0 and 10, gives 1 to 10.
        Mfilter_skill_ok ok(low + 1, high);
        return sendOwner(ok);
    }
    Mnew_skill_ok ok(low + 1, high);
    sendOwner(ok);
}
