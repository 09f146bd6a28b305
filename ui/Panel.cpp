/*
 * Routes mouse, key, grey and restore messages to the widgets a screen has put in its lists. On a
 * release, actOnPress must run before mouseUp, since mouseUp lets go the buttons that actOnPress
 * looks for. Greying is counted and covering is a flag; the two overlap freely, and
 * m_haltedUnderGrey carries a redraw owed by uncover over to restore. MousePanel adds a channel on
 * a mouse bus, opened with the panel as its receiver.
 */
#include "ui/Panel.h"

#include "base/log.h"
#include "message/Channel.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/ListBox.h"
#include "ui/MouseBus.h"
#include "ui/Overlay.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"
#include "ui/keyboard.h"

namespace {
// What a field, text box or entry gives from HitTest when the point misses it.
constexpr Point kNowhere(-1, -1);

template <class T, class F> void each(const PtrRefList<T>& list, F&& action) {
    for (int32_t i = 0; i < list.count(); ++i) action(list.at(i));
}

// The -1 lets key() ignore a focus that is not in its list.
template <class T> int32_t index_of(const PtrRefList<T>& list, const T* item) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (list.at(i) == item) return i;
    return -1;
}

// The place after i on a ring of n, or before it going back.
int32_t ringStep(int32_t i, int32_t n, bool back) {
    // On a ring of 4, going forward from 3 gives 0 and going back from 0 gives 3. A ring of 1
    // stays on its only place.
    return back ? (i == 0 ? n - 1 : i - 1) : (i == n - 1 ? 0 : i + 1);
}

void release(Button* button) {
    if (button->GetState() != 0) (void)button->SetState(0);
}

// The first spin field of the list with an arrow under the pointer presses that arrow, the
// right one first.
template <class T> void press_spin(const PtrRefList<T>& list, Point at) {
    for (int32_t i = 0; i < list.count(); ++i) {
        RangeField* spin = list.at(i);
        if (spin->right->HitTest(at)) {
            (void)spin->right->SetState(1);
            return;
        }
        if (spin->left->HitTest(at)) {
            (void)spin->left->SetState(1);
            return;
        }
    }
}

// The first spin field with an arrow down steps once, and the arrow comes up.
template <class T> void step_spin(const PtrRefList<T>& list) {
    // Runs from mouseUp, so a spin field steps when the button is let go and does not repeat while
    // it is held.
    for (int32_t i = 0; i < list.count(); ++i) {
        RangeField* spin = list.at(i);
        if (spin->left->GetState() == 0 && spin->right->GetState() == 0) continue;
        if (spin->left->GetState() != 0) {
            (void)spin->field->SetText(spin->Previous());
            (void)spin->left->SetState(0);
        } else {
            (void)spin->field->SetText(spin->Next());
            (void)spin->right->SetState(0);
        }
        return;
    }
}
} // namespace

Panel::Panel() : Process(nullptr) {}

Panel::~Panel() {}

// The casts to RangeField let one action serve the three kinds of spin field.
template <class F> void Panel::eachSpin(F&& action) {
    each(intRanges, [&](IntRangeField* f) { action(static_cast<RangeField*>(f)); });
    each(monthConsts, [&](MonthConstField* f) { action(static_cast<RangeField*>(f)); });
    each(dateRanges, [&](DateRangeField* f) { action(static_cast<RangeField*>(f)); });
}

// The lists hold different types, so the action must be generic, such as a lambda taking auto*.
// Buttons, sliders and spin fields are left out because grey, restore and cover treat them in
// their own ways.
template <class F> void Panel::eachDrawn(F&& action) {
    each(fields, action);
    each(labels, action);
    each(textBoxes, action);
    each(entryRing, action);
    each(entries, action);
    each(listBoxes, action);
    each(scrollBoxes, action);
}

void Panel::Render() {
    for (PtrRefList<Button>* list : {&buttons, &radioA, &radioB, &toggles})
        each(*list, [](Button* b) { (void)b->Render(); });
    eachDrawn([](auto* w) { (void)w->Render(); });
    each(sliders, [](Slider* s) { (void)s->Render(); });
    eachSpin([](RangeField* s) { (void)s->Render(); });
}

void Panel::service(Message* message) {
    switch (message->kind()) {
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
    case kind::Mkey:
        // What cannot be seen is not pressed or typed into.
        if (m_covered) return;
        break;
    default:
        break;
    }
    switch (message->kind()) {
    case kind::Mmouse_ldown: {
        auto* m = static_cast<Mmouse_ldown*>(message);
        mouseDown(Point(m->x, m->y));
        break;
    }
    case kind::Mmouse_lup:
        actOnPress();
        mouseUp();
        break;
    case kind::Mmouse_move: {
        auto* m = static_cast<Mmouse_move*>(message);
        mouseMove(Point(m->x, m->y));
        break;
    }
    case kind::Mkey:
        key(static_cast<Mkey*>(message)->key);
        break;
    case kind::Mgrey:
        if (greyTurn(kind::Mgrey)) grey();
        break;
    case kind::Mrestore:
        if (greyTurn(kind::Mrestore)) restore();
        break;
    default:
        logStream << "Panel::service got unexpected message: " << *message << std::endl;
        break;
    }
}

// True when the panel must really change its look. Two Mgrey and then two Mrestore take the depth
// through 1, 2, 1, 0 and answer true, false, false, true, so only the outermost pair acts. An
// Mrestore at depth 0 leaves it at 0 and also answers true.
bool Panel::greyTurn(uint16_t which) {
    if (which == kind::Mgrey) return m_greyDepth++ == 0;
    if (which != kind::Mrestore) return false;
    if (m_greyDepth > 0) --m_greyDepth;
    return m_greyDepth == 0;
}

void Panel::mouseDown(Point at) {
    for (int32_t i = 0; i < buttons.count(); ++i)
        if (buttons.at(i)->HitTest(at)) {
            (void)buttons.at(i)->SetState(1);
            break;
        }
    each(toggles, [&](Button* b) {
        if (b->HitTest(at)) (void)b->SetState(b->GetState() == 0 ? 1 : 0);
    });
    for (PtrRefList<Button>* group : {&radioA, &radioB}) {
        int32_t chosen = -1;
        for (int32_t i = 0; i < group->count() && chosen < 0; ++i)
            if (group->at(i)->HitTest(at)) chosen = i;
        // A press that misses the group keeps its choice; without this the loop below would switch
        // off every button in it.
        if (chosen < 0) continue;
        for (int32_t i = 0; i < group->count(); ++i)
            (void)group->at(i)->SetState(i == chosen ? 1 : 0);
    }

    // A press outside the fields leaves focusField null, and key() then types into none. Each
    // field still gets its own hit point, kNowhere for a miss. Text boxes and entries work the
    // same way, each kind with its own focus.
    focusField = nullptr;
    each(fields, [&](Field* f) {
        Point p = f->HitTest(at);
        if (p != kNowhere) focusField = f;
        (void)f->Focus(p);
    });
    focusTextBox = nullptr;
    each(textBoxes, [&](TextBox* t) {
        Point p = t->HitTest(at);
        if (p != kNowhere) focusTextBox = t;
        (void)t->Focus(p);
    });
    focusEntry = nullptr;
    each(entryRing, [&](DataEntry* e) {
        Point p = e->HitTest(at);
        (void)e->Focus(p);
        if (p != kNowhere) focusEntry = e;
    });

    for (int32_t i = 0; i < listBoxes.count(); ++i) {
        int line = listBoxes.at(i)->HitTest(at);
        if (line >= 0) {
            (void)listBoxes.at(i)->SetState(line);
            break;
        }
    }
    for (int32_t i = 0; i < scrollBoxes.count(); ++i) {
        int line = scrollBoxes.at(i)->HitTest(at);
        if (line >= 0) {
            (void)scrollBoxes.at(i)->SetState(line);
            break;
        }
    }
    press_spin(intRanges, at);
    press_spin(monthConsts, at);
    press_spin(dateRanges, at);
}

void Panel::actOnPress() {
    for (const Press& press : presses) {
        // State 2 is grey, so a greyed button does not act, nor does one that mouseMove has let up
        // because the pointer slid off it.
        if (press.button->GetState() != 1) continue;
        // A copy: the action may rebuild the screen's presses.
        const std::function<void()> act = press.act;
        act();
        // Only one action runs for a release. The loop must not go on after it, since its iterator
        // would be stale if act had rebuilt presses.
        return;
    }
}

void Panel::mouseUp() {
    each(buttons, [](Button* b) { (void)b->SetState(0); });
    step_spin(intRanges);
    step_spin(monthConsts);
    step_spin(dateRanges);
}

void Panel::mouseMove(Point at) {
    // Moves are not held back by a cover, so the cursor keeps following the mouse.
    if (displaySet && displaySet->display) (void)displaySet->display->MoveCursor(at);
    // Sliding off a pressed button cancels the press, and sliding back does not renew it. The spin
    // arrows below follow the same rule, so nothing steps when the mouse is let go elsewhere.
    each(buttons, [&](Button* b) {
        if (b->GetState() != 0 && !b->HitTest(at)) (void)b->SetState(0);
    });
    eachSpin([&](RangeField* s) {
        if (s->right->GetState() != 0 && !s->right->HitTest(at)) (void)s->right->SetState(0);
        if (s->left->GetState() != 0 && !s->left->HitTest(at)) (void)s->left->SetState(0);
    });
    each(scrollBoxes, [&](ScrollBox* s) { (void)s->SetHot(s->HitTest(at)); });
}

void Panel::key(int code) {
    const bool forward = code == kKeyTab || code == kKeyDown;
    const bool back = code == kKeyUp || code == kKeyShiftTab;
    if (focusField) {
        int32_t n = fields.count(), i = index_of(fields, focusField);
        if (i < 0) return;
        // Enter moves forward here, as back is false for it.
        if (forward || back || code == kKeyEnter) {
            (void)focusField->Focus(0);
            int32_t next = ringStep(i, n, back);
            focusField = fields.at(next);
            (void)focusField->Focus(1);
        } else {
            (void)focusField->NewChar(code);
        }
    }
    if (focusTextBox) {
        int32_t n = textBoxes.count(), i = index_of(textBoxes, focusTextBox);
        if (i < 0) return;
        // Enter is not a moving key in a text box; it goes to NewChar like other characters.
        if (forward || back) {
            (void)focusTextBox->Focus(-1);
            int32_t next = ringStep(i, n, back);
            focusTextBox = textBoxes.at(next);
            (void)focusTextBox->Focus(0);
        } else {
            int used = 0;
            (void)focusTextBox->NewChar(code, &used, 1);
        }
    }
    if (focusEntry) {
        int32_t n = entryRing.count(), i = index_of(entryRing, focusEntry);
        if (i < 0) return;
        bool move = forward || back;
        if (!move) {
            // Enter is offered to the entry first and moves the focus only if NewChar sets used to
            // 0. The value 1 means an entry that leaves it untouched keeps the focus.
            int used = 1;
            (void)focusEntry->NewChar(code, &used);
            move = code == kKeyEnter && !used;
        }
        if (move) {
            focusEntry->FocusOff();
            int32_t next = ringStep(i, n, back);
            focusEntry = entryRing.at(next);
            focusEntry->FocusOn();
        }
    }
}

// Radio buttons, toggles and sliders are left as they are, which is why restore normally skips
// them too. The halted widgets can still take new values, and restore renders them.
void Panel::grey() {
    each(buttons, [](Button* b) { (void)b->SetState(2); });
    eachDrawn([](auto* w) { w->HaltRender(); });
    eachSpin([](RangeField* s) {
        (void)s->right->SetState(2);
        (void)s->left->SetState(2);
        // A value set while covered, such as fetched details, must not paint over the dialog.
        s->field->HaltRender();
    });
}

void Panel::restore() {
    if (m_covered) {
        // Up again, drawn once the panel is uncovered.
        each(buttons, release);
        eachSpin([](RangeField* s) {
            release(s->right);
            release(s->left);
        });
        return;
    }
    // Buttons halted by a cover that went while the panel was grey are drawn again here.
    const bool redraw = m_haltedUnderGrey;
    // Taken and cleared together, so that the redraw owed by uncover is done once.
    m_haltedUnderGrey = false;
    // Letting a button up comes first; Render is then needed only for one whose drawing a cover
    // had halted.
    auto up = [redraw](Button* b) {
        release(b);
        if (redraw && !b->Drawing()) (void)b->Render();
    };
    each(buttons, up);
    eachDrawn([](auto* w) { (void)w->Render(); });
    eachSpin([&](RangeField* s) {
        up(s->right);
        up(s->left);
        // What the dialog's picture gave back is the value from before it came.
        (void)s->field->Render();
    });
    // What follows was not touched by grey(), so it needs drawing only after a cover had halted
    // it.
    if (!redraw) return;
    for (PtrRefList<Button>* list : {&radioA, &radioB, &toggles})
        each(*list, [](Button* b) {
            if (!b->Drawing()) (void)b->Render();
        });
    each(sliders, [](Slider* s) { (void)s->Render(); });
}

// Halts everything, including what grey() leaves alone, and does not touch the grey depth, so a
// cover may come and go at any depth.
void Panel::cover() {
    m_covered = true;
    for (PtrRefList<Button>* list : {&buttons, &radioA, &radioB, &toggles})
        each(*list, [](Button* b) { b->HaltRender(); });
    eachDrawn([](auto* w) { w->HaltRender(); });
    each(sliders, [](Slider* s) { s->HaltRender(); });
    eachSpin([](RangeField* s) {
        s->right->HaltRender();
        s->left->HaltRender();
        s->field->HaltRender();
    });
}

void Panel::uncover() {
    if (!m_covered) return;
    m_covered = false;
    // Drawing now would paint over the dialog that greyed the panel. In the order grey, cover,
    // uncover, restore, the redraw waits for restore; in the order grey, cover, restore, uncover,
    // restore only lets the buttons up and Render runs here.
    if (greyed())
        m_haltedUnderGrey = true;
    else
        Render();
}

// mouseBus is read at construction, so it must be set before the panel is made; with a null bus
// the panel gets no channel.
MousePanel::MousePanel() : MousePanel(mouseBus) {}

MousePanel::MousePanel(Bus* mouse) {
    logStream << "MousePanel" << std::endl;
    if (mouse) mouseChannel = std::make_unique<Channel>(mouse, this);
}

MousePanel::~MousePanel() {
    logStream << "~MousePanel" << std::endl;
    // The channel was given this panel's address, so it is closed before the rest of the panel is
    // destroyed. An earlier stop() does no harm, as resetting an empty pointer does nothing.
    stop();
}

void MousePanel::stop() {
    logStream << "MousePanel::stop()" << std::endl;
    mouseChannel.reset();
}

void MousePanel::service(Message* message) {
    Panel::service(message);
}
