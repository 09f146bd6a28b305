/*
 * Builds the viewer's buttons from a fixed table, placing each at the points the screen gives. The
 * slot in the table, not the building order, decides where a button is stored.
 */
#include "screens/PageButtons.h"

#include "screens/Screen.h"
#include "ui/Button.h"

namespace {
struct Slot {
    HtmlButton slot;
    ButtonRow row; // the rectangle's place is filled in from the screen's points
};
// Built in this order.
constexpr Slot kSlots[] = {
    {kLineUp, {"up", {0, 0, 23, 23}, "yup", "yupm", "bup"}},
    {kPageUp, {"pgup", {0, 0, 23, 23}, "yup2", "yup2m", "bup2"}},
    {kLineDown, {"down", {0, 0, 23, 23}, "ydown", "ydownm", "bdown"}},
    {kPageDown, {"pgdn", {0, 0, 23, 23}, "ydown2", "ydown2m", "bdown2"}},
    {kClose, {"exit", {0, 0, 99, 22}, "blevup", "blevdo", "blevbl"}},
    {kBack, {"back", {0, 0, 99, 22}, "bbackup", "bbackdo", "bbackbl"}},
};
} // namespace

PageButtons::PageButtons(Point small, Point close, Point back) {
    int16_t step = 0;
    for (const Slot& s : kSlots) {
        // A copy, because the table is constant and shared by all sets.
        ButtonRow row = s.row;
        if (s.slot == kClose) {
            row.rect.x = close.x, row.rect.y = close.y;
        } else if (s.slot == kBack) {
            row.rect.x = back.x, row.rect.y = back.y;
        } else {
            row.rect.x = int16_t(small.x + step), row.rect.y = small.y;
            // Only the small buttons advance the step: with small.x at 104 they stand at 104, 128,
            // 152 and 176, one pixel apart.
            step = int16_t(step + 24);
        }
        m_held[s.slot].reset(buildButton(row));
        all[s.slot] = m_held[s.slot].get();
    }
}

PageButtons::~PageButtons() = default;
