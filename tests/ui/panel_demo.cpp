// A small demonstration panel for scripted runs, not a screen of the client: a push button
// that counts its clicks into a label, a field to type into, a list with a button that scrolls
// it, and a number spin field, all made through the loaders on the display set and the image
// set. Esc ends the run and writes what the widgets hold to the standard error stream.
#include "base/Error.h"
#include "message/Messages.h"
#include "platform/machine.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Frame.h"
#include "ui/ImageSet.h"
#include "ui/Panel.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"
#include "ui/keyboard.h"
#include "ui/loaders.h"
#include "ui/mouse.h"

#include <cstdio>

namespace {

class DemoPanel : public Panel {
  public:
    DemoPanel() {
        DisplaySet& d = *displaySet;
        ok = new_Button("ok", d.full_frame, Rect(40, 40, 60, 25), imageSet->Triple(23));
        down = new_Button("down", d.full_frame, Rect(300, 200, 20, 20), imageSet->Triple(45));
        label =
            new_Field("label", d.full_frame, Rect(150, 45, 150, 20), d.normal_font, d.text_cursor);
        name =
            new_Field("name", d.full_frame, Rect(40, 100, 200, 20), d.normal_font, d.text_cursor);
        list = new_ScrollBox("list", d.full_frame, Rect(40, 140, 250, 100), d.normal_font,
                             d.high_font, d.hotfont, 1);
        hours = new_IntRangeField("hours", d.full_frame, Rect(80, 280, 30, 20), d.normal_font,
                                  d.text_cursor, 22, 0, 23);
        for (const char* line : {"first", "second", "third", "fourth", "fifth", "sixth", "seventh",
                                 "eighth", "ninth", "tenth", "eleventh", "twelfth"})
            (void)list->AddField(line);
        (void)buttons.append(ok);
        (void)buttons.append(down);
        (void)labels.append(label);
        (void)fields.append(name);
        (void)scrollBoxes.append(list);
        (void)intRanges.append(hours);
    }
    ~DemoPanel() override {
        delete hours;
        delete list;
        delete name;
        delete label;
        delete down;
        delete ok;
    }
    void service(Message* message) override {
        // A click is a push button still down when the button comes up.
        if (message->kind() == kind::Mmouse_lup) {
            if (ok->GetState() == 1) {
                char text[32];
                std::snprintf(text, sizeof text, "clicked %d", ++clicks);
                (void)label->SetText(text);
            }
            if (down->GetState() == 1) (void)list->Scroll(0);
        }
        Panel::service(message);
    }
    void report() const {
        std::fprintf(stderr, "label=%s\nname=%s\ntop=%d\nselected=%d\nhours=%d\nshown=%s\n",
                     label->GetText(), name->GetText(), list->Top(), list->GetState(),
                     hours->GetValue(), hours->field->GetText());
    }

    Button* ok;
    Button* down;
    Field* label;
    Field* name;
    ScrollBox* list;
    IntRangeField* hours;
    int clicks = 0;
};

void deliver(Panel& panel, const MouseEvent& e) {
    if (e.kind == kMousePressed) {
        Mmouse_ldown m{e.position.x, e.position.y};
        panel.service(&m);
    } else if (e.kind == kMouseReleased) {
        Mmouse_lup m{e.position.x, e.position.y};
        panel.service(&m);
    } else {
        Mmouse_move m{e.position.x, e.position.y};
        panel.service(&m);
    }
}

} // namespace

int main() {
    pc_start();
    Error error;
    errorObject = &error;
    displaySet = new DisplaySet;
    {
        if (displaySet->Start(0x101) != 0) return 2;
    }
    imageSet = new ImageSet;
    (void)imageSet->Load();
    DemoPanel* panel = new DemoPanel;
    panel->Render();
    for (;;) {
        mouse_poll();
        MouseEvent e;
        while (mouse_pending())
            if (mouse_pop(&e)) deliver(*panel, e);
        int key = get_key();
        if (key == kKeyEsc) break;
        if (key) {
            Mkey m{int16_t(key)};
            panel->service(&m);
        }
    }
    panel->report();
    delete imageSet;
    imageSet = nullptr;
    delete panel;
    displaySet->Stop();
    delete displaySet;
    displaySet = nullptr;
    return 0;
}
