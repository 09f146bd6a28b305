// A test panel that places the page viewer in a frame with its six navigation buttons, as the
// information pages will: mouse and key messages go to the viewer, and the close button ends
// the panel. It is no screen of the client.
#pragma once
#include "html/Html.h"
#include "message/Messages.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Frame.h"
#include "ui/Panel.h"

#include <memory>
#include <vector>

class ViewerHarness : public Panel {
  public:
    // The viewer's frame at (100, 50), 300 by 200; the buttons in a column at x 20, page up
    // first, 20 pixels apart, with the given looks.
    ViewerHarness(Display* display, BitMap* up, BitMap* down, BitMap* grey, const char* start)
        : m_screen(display, Rect(0, 0, 640, 480)), m_area(display, Rect(100, 50, 300, 200)) {
        for (int i = 0; i < kHtmlButtons; ++i) {
            m_owned.emplace_back(std::make_unique<Button>(
                "nav", &m_screen, Rect(20, 50 + 20 * i, 10, 10), down, grey, up));
            m_buttons[i] = m_owned.back().get();
        }
        viewer = std::make_unique<Html>(display, &m_area, m_buttons, start, ".");
        (void)viewer->Render();
        viewer->Refresh(0);
    }
    ~ViewerHarness() override { viewer.reset(); }

    void service(Message* m) override {
        if (auto* move = message_cast<Mmouse_move>(m)) {
            (void)viewer->Mouse(1, Point(move->x, move->y));
        } else if (auto* down = message_cast<Mmouse_ldown>(m)) {
            (void)viewer->Mouse(2, Point(down->x, down->y));
        } else if (auto* up = message_cast<Mmouse_lup>(m)) {
            if (viewer->Mouse(3, Point(up->x, up->y))) closed = true;
        } else if (auto* key = message_cast<Mkey>(m)) {
            viewer->NewChar(key->key);
        }
    }
    // A click as the mouse endpoint delivers it: down, then up.
    void click(Point at) {
        Mmouse_ldown down(at.x, at.y);
        service(&down);
        Mmouse_lup up(at.x, at.y);
        service(&up);
    }
    Point button(int which) const { return Point(25, 55 + 20 * which); }

    std::unique_ptr<Html> viewer;
    bool closed = false;

  private:
    Frame m_screen;
    Frame m_area;
    Button* m_buttons[kHtmlButtons] = {};
    std::vector<std::unique_ptr<Button>> m_owned;
};
