// The six navigation buttons that a page screen hands to its viewer, in the viewer's order
// (page up, page down, close, back, line up, line down). Each screen owns its own set: the
// news page opens over the welcome page, and a set shared between them would leave the welcome
// page's viewer holding the news page's deleted buttons.
#pragma once
#include "html/Html.h"
#include "ui/Point.h"

#include <memory>

class Button;

struct PageButtons {
    // The four small buttons in a row from small (line up, page up, line down, page down, 24
    // apart), close at close and back at back; built in that order.
    PageButtons(Point small, Point close, Point back);
    ~PageButtons();
    PageButtons(const PageButtons&) = delete;
    PageButtons& operator=(const PageButtons&) = delete;

    // What the viewer is handed: the buttons held below, by slot.
    Button* all[kHtmlButtons] = {};

  private:
    std::unique_ptr<Button> m_held[kHtmlButtons];
};
