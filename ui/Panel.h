// Panel: the base of every screen and dialog. The screen enters its widgets into the lists of
// their kinds; the panel draws them and turns mouse and key messages into presses, toggles,
// radio choices, focus moves, typed characters, list selections and spin steps, and greys or
// restores itself on request. The lists never own their widgets.
//
// MousePanel: a panel without widgets holding the oldest channel on the mouse endpoint, so
// that the cursor follows the mouse whenever no screen listens there.
#pragma once
#include "base/PtrArray.h"
#include "message/Process.h"
#include "ui/Point.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Bus;
class Button;
class Channel;
class DataEntry;
class DateRangeField;
class Field;
class IntRangeField;
class ListBox;
class Message;
class MonthConstField;
class RangeField;
class ScrollBox;
class Slider;
class TextBox;

// What a push button does when the mouse is released over it.
struct Press {
    Button* button;
    std::function<void()> act;
};

class Panel : public Process {
  public:
    Panel();
    ~Panel() override;

    void service(Message* message) override;
    virtual void hook(int) {}
    virtual void Render();

    // Dialogs over the panel nest: each greys it once and restores it once, and it comes back
    // only when the last of them has gone. True when which, Mgrey or Mrestore, turns the panel
    // grey or brings it back; an Mrestore with nothing over the panel brings it back too.
    bool greyTurn(uint16_t which);
    bool greyed() const { return m_greyDepth > 0; }
    // A picture of the whole screen over the panel, such as a game's blackout, hides it
    // whole: nothing of it draws and it takes no clicks or keys, greyed and restored or not,
    // until uncovered; then it is drawn again unless a dialog still greys it, whose restore
    // draws it.
    void cover();
    void uncover();
    bool covered() const { return m_covered; }

    PtrRefList<Button> buttons{10, 10};
    PtrRefList<Button> radioA{10, 10};
    PtrRefList<Button> radioB{10, 10};
    PtrRefList<Button> toggles{10, 10};
    PtrRefList<DataEntry> entryRing{10, 10};
    PtrRefList<DataEntry> entries{10, 10};
    PtrRefList<Field> fields{10, 10};
    PtrRefList<Field> labels{10, 10};
    PtrRefList<TextBox> textBoxes{10, 10};
    PtrRefList<ListBox> listBoxes{10, 10};
    PtrRefList<ScrollBox> scrollBoxes{10, 10};
    PtrRefList<Slider> sliders{10, 10};
    PtrRefList<IntRangeField> intRanges{10, 10};
    PtrRefList<MonthConstField> monthConsts{10, 10};
    PtrRefList<DateRangeField> dateRanges{10, 10};
    // The screen's presses in the order it tests its buttons: at a release the first whose
    // button is down acts, before the buttons come up, so at most one acts a release.
    std::vector<Press> presses;
    Field* focusField = nullptr;
    TextBox* focusTextBox = nullptr;
    DataEntry* focusEntry = nullptr;

  private:
    void mouseDown(Point at);
    void actOnPress();
    void mouseUp();
    void mouseMove(Point at);
    void key(int code);
    void grey();
    void restore();
    // Each spin list's three operations, whatever the kind of its fields.
    template <class F> void eachSpin(F&& action);
    // Every widget that draws itself, stops drawing while the panel is grey and draws again
    // at the restore, in drawing order; action takes any of their kinds. The spin fields'
    // values do the same beside their arrows.
    template <class F> void eachDrawn(F&& action);

    int32_t m_greyDepth = 0; // the dialogs over the panel
    bool m_covered = false;
    bool m_haltedUnderGrey = false; // uncovered while grey: the restore draws what it halted
};

class MousePanel : public Panel {
  public:
    // On the one mouse endpoint, mouseBus.
    MousePanel();
    explicit MousePanel(Bus* mouse);
    ~MousePanel() override;

    void service(Message* message) override;
    void stop();

    std::unique_ptr<Channel> mouseChannel;
};
