/*
 * Draws into one area of a 640 by 480 screen and keeps the cursor intact meanwhile. PutImage, Fill
 * and DrawRect note the caller's rectangle in Drawn, convert it with Moved, hide the cursor if
 * need be, call the driver and show the cursor again. SetCursor keeps the pixels under the cursor
 * in m_save, so drawing over a visible cursor would leave old pixels there for the next hide to
 * put back. BeginOffscreen and EndOffscreen bracket a group of drawing calls. When construction
 * fails, Fail frees the blocks and restores the BIOS mode.
 */
#include "ui/Display.h"

#include "ui/imgfile.h"
#include "ui/vesa.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

char g_paletteFailure[96];

const int32_t kWantedModes[] = {0x101, 0x103, -1};

::Size size_of(const BitMap* b) {
    return b ? b->Size() : ::Size();
}

} // namespace

Display::Display(int mode, const char* palette_name, Rect area, BitMap* pointer_mask,
                 BitMap* pointer_picture, BitMap* wait_mask, BitMap* hand_mask,
                 BitMap* hand_picture)
    : m_mode(int16_t(mode)), m_bios_mode(fb_getbiosmode()) {
    // Loaded before the mode is set, so a missing palette is found while the screen is still as it
    // was.
    m_palette = img_palette(palette_name);
    if (!m_palette) {
        std::snprintf(g_paletteFailure, sizeof g_paletteFailure, "unable to load palette %s\n",
                      palette_name);
        m_error = g_paletteFailure;
        Fail();
        return;
    }
    if (!SetMode()) {
        Fail();
        return;
    }
    m_screen = ::Size(640, 480);
    m_bits = 8;
    m_colours = 256;
    m_area = area;
    std::fprintf(stderr, "width=%d height=%d bperpel=%d numcols=%d\n", m_screen.x, m_screen.y,
                 int(m_bits), int(m_colours));
    std::fflush(stderr);

    // Fill and DrawRect need the indices of black and full white. The loop runs to the end, so the
    // last of several equal entries is taken.
    for (int i = 0; i < kPaletteWords; ++i) {
        if (m_palette[i] == 0) m_black = i;
        if (m_palette[i] == 0x3F3F3F) m_white = i;
    }
    if (m_black < 0 || m_white < 0) {
        m_error = "Unable to locate black/white in colour palette";
        Fail();
        return;
    }
    (void)SetPalette();

    m_cursor_images[kCursorPointer][0] = pointer_mask;
    m_cursor_images[kCursorPointer][1] = pointer_picture;
    m_cursor_images[kCursorWait][0] = wait_mask;
    m_cursor_images[kCursorHand][0] = hand_mask;
    m_cursor_images[kCursorHand][1] = hand_picture;
    // Both halves are drawn at the same point, so they must match. A null picture counts as 0 by 0
    // and fails here beside a mask that has a size.
    if (size_of(pointer_mask) != size_of(pointer_picture)) {
        m_error = "Pointer cursors different size";
        Fail();
        return;
    }
    if (size_of(hand_mask) != size_of(hand_picture)) {
        m_error = "Hand cursors different size";
        Fail();
        return;
    }
    // The cursor rectangle covers the largest shape, so that whatever shape is shown, the
    // save area holds everything it drew over.
    ::Size largest;
    for (const BitMap* b : {pointer_mask, pointer_picture, wait_mask, hand_mask, hand_picture})
        largest = ::Size::Max(largest, size_of(b));
    m_cursor = Rect(Point(0, 0), largest);
    // The driver takes inclusive corners, hence the -1: a cursor of 16 by 20 asks for 0 to 15 and
    // 0 to 19.
    m_save =
        static_cast<Image*>(gfx_alloc(size_t(fb_imagesize(0, 0, largest.x - 1, largest.y - 1))));
    if (!m_save) {
        m_error = "Unable to allocate cursor save space";
        Fail();
        return;
    }
    SetClip(Rect(0, 0, m_area.width, m_area.height));
    m_error = nullptr;
}

void Display::Fail() {
    img_free(m_palette);
    gfx_free(m_save);
    // The destructor still runs on an object whose constructor failed; null pointers keep it from
    // freeing the blocks a second time.
    m_palette = nullptr;
    m_save = nullptr;
    fb_setbiosmode(m_bios_mode);
}

Display::~Display() {
    fb_setbiosmode(m_bios_mode);
    img_free(m_palette);
    gfx_free(m_save);
}

int Display::SetMode() {
    ++m_watched_draws; // setting a mode clears the screen
    if (fb_init(kWantedModes) < 0) {
        m_error = "Unable to set requested mode";
        return 0;
    }
    return 1;
}

int Display::SetPalette() {
    static const uint32_t kDark[kPaletteWords] = {};
    // The palette is all black while the screen is filled with index 0, so old pixels do not show
    // up in the new colours.
    fb_setpalette(kDark);
    ++m_watched_draws;
    fb_fill(0, 0, m_screen.x, m_screen.y, 0);
    fb_setpalette(m_palette);
    return 1;
}

void Display::DriverClip(Rect r) const {
    fb_setclip(r.x, r.y, int16_t(r.x + r.width - 1), int16_t(r.y + r.height - 1));
}

Rect Display::SetClip(Rect clip) {
    Rect previous = m_clip;
    // Kept as the caller gave it, so the next call can hand it back for restoring; the driver gets
    // only the part inside the area.
    m_clip = clip;
    m_driver_clip = Moved(clip).Intersect(m_area);
    DriverClip(m_driver_clip);
    return previous;
}

// Reads the screen under where into an image of where's size. Only the part that lies on the
// screen is read; the rest stays as it was (zero in a new block), so a rectangle that hangs
// over the screen's edge never reads outside video memory.
void Display::ReadScreen(Rect where, Image* into) const {
    into->width = where.width;
    into->height = where.height;
    into->bits_per_pixel = 8;
    Rect on = where.Intersect(Rect(0, 0, m_screen.x, m_screen.y));
    if (on.width <= 0 || on.height <= 0) return;
    // For a rectangle at x -3 and 16 wide, on starts at 0 and is 13 wide: each row is written from
    // its fourth byte on, and rows stay 16 bytes apart.
    uint8_t* at = into->pixels() + (on.y - where.y) * where.width + (on.x - where.x);
    fb_get(at, on.x, on.y, on.width, on.height, where.width);
}

void Display::Drawn(Rect where) {
    if (where.Overlaps(m_watched)) ++m_watched_draws;
    if (where.width <= 0 || where.height <= 0) return;
    // The span runs from the top row up to, but not including, the bottom: heights of 5 at y 10
    // and 2 at y 30 give 10 to 32. The clip is not considered, so the span may include rows that
    // did not change.
    const int top = where.y, bottom = int(where.y) + where.height;
    if (!m_touched_rows || top < m_touched_top) m_touched_top = top;
    if (!m_touched_rows || bottom > m_touched_bottom) m_touched_bottom = bottom;
    m_touched_rows = true;
}

void Display::BeginOffscreen(Rect where) {
    // Stretches do not nest: a new one ends the one before. If nothing of the rectangle is
    // visible, none begins and the later EndOffscreen does nothing.
    EndOffscreen();
    Rect r = Moved(where).Intersect(m_area).Intersect(Rect(0, 0, m_screen.x, m_screen.y));
    if (r.width <= 0 || r.height <= 0) return;
    // The copy must not hold the cursor: it would be put back over what was drawn.
    m_offscreen_cursor = r.Overlaps(m_cursor) ? SetCursor(kCursorHidden) : -1;
    fb_offscreen(r.x, r.y, r.width, r.height);
    m_offscreen = true;
}

void Display::EndOffscreen() {
    if (!m_offscreen) return;
    // Comes before the cursor is shown again, so that SetCursor saves and draws on the screen
    // itself.
    fb_onscreen();
    m_offscreen = false;
    // A state set meanwhile (the wait cursor of a request, say) stands.
    if (m_offscreen_cursor >= 0 && m_cursor_state == kCursorHidden) SetCursor(m_offscreen_cursor);
    m_offscreen_cursor = -1;
}

int Display::PutImage(Rect where, const Image* image, int rop) {
    Drawn(where);
    Rect r = Moved(where);
    // Here -1 means that the cursor was out of the way and left alone; otherwise this is the state
    // to return to, which may itself be hidden.
    int hidden = r.Overlaps(m_cursor) ? SetCursor(kCursorHidden) : -1;
    fb_putimage(r.x, r.y, image, rop);
    if (hidden >= 0) SetCursor(hidden);
    m_error = nullptr;
    return 1;
}

// Copies a part of the screen into a new block that the caller owns, without the cursor in it.
// Parts beyond the screen's edge are not read.
Image* Display::GetImage(Rect where) {
    Rect r = Moved(where);
    // A negative size becomes an empty one, so that the size asked of the allocator is not worked
    // out from reversed corners.
    if (r.width < 0 || r.height < 0) r = Rect(r.x, r.y, 0, 0);
    // Allocated before the cursor is touched, so a failure changes nothing on the screen.
    auto* image = static_cast<Image*>(gfx_alloc(
        size_t(fb_imagesize(r.x, r.y, int16_t(r.x + r.width - 1), int16_t(r.y + r.height - 1)))));
    if (!image) {
        m_error = "allocate failed in Display::GetImage";
        return nullptr;
    }
    int hidden = r.Overlaps(m_cursor) ? SetCursor(kCursorHidden) : -1;
    ReadScreen(r, image);
    if (hidden >= 0) SetCursor(hidden);
    m_error = nullptr;
    return image;
}

int Display::Fill(Rect where, int colour) {
    Drawn(where);
    Rect r = Moved(where);
    int hidden = r.Overlaps(m_cursor) ? SetCursor(kCursorHidden) : -1;
    // The colour is a flag, not a palette index: 0 gives black and anything else white.
    fb_fillrect(r.x, r.y, int16_t(r.x + r.width - 1), int16_t(r.y + r.height - 1),
                uint8_t(colour ? m_white : m_black));
    if (hidden >= 0) SetCursor(hidden);
    m_error = nullptr;
    return 1;
}

int Display::DrawRect(Rect where, int colour) {
    Drawn(where);
    Rect r = Moved(where);
    int hidden = SetCursor(kCursorHidden);
    fb_outline(r.x, r.y, int16_t(r.x + r.width - 1), int16_t(r.y + r.height - 1),
               uint8_t(colour ? m_white : m_black));
    SetCursor(hidden);
    m_error = nullptr;
    return 1;
}

int Display::SetCursor(int state) {
    int previous = m_cursor_state;
    if (state == previous) return previous;
    if (state < kCursorPointer || state > kCursorHidden) state = kCursorHidden;
    // The caller's clip could cut off part of the cursor or of the pixels put back under it, so
    // the whole area is opened until the end.
    DriverClip(m_area);
    if (m_cursor_state != kCursorHidden) {
        fb_putimage(m_cursor.x, m_cursor.y, m_save, kRopCopy);
        m_cursor_state = kCursorHidden;
    }
    m_cursor_state = uint8_t(state);
    if (state != kCursorHidden) {
        // Must follow the restore above and precede the drawing below, or the saved pixels would
        // contain a cursor.
        ReadScreen(m_cursor, m_save);
        // The mask clears and the picture fills in: mask 0 with picture 7 shows 7, while mask 0xFF
        // with picture 0 leaves the screen's pixel.
        const int rops[2] = {kRopAnd, kRopOr};
        for (int half = 0; half < 2; ++half) {
            const BitMap* b = m_cursor_images[state][half];
            if (b && b->Pixels()) fb_putimage(m_cursor.x, m_cursor.y, b->Pixels(), rops[half]);
        }
    }
    DriverClip(m_driver_clip);
    return previous;
}

int Display::MoveCursor(Point to) {
    Point p = m_area.Clamp(Point(to.x + m_area.x, to.y + m_area.y));
    if (p == m_cursor.Origin()) return 1;
    // Hidden before the position changes, because SetCursor puts the saved pixels back at
    // m_cursor. A cursor that was already hidden just moves unseen.
    int previous = SetCursor(kCursorHidden);
    m_cursor.x = p.x;
    m_cursor.y = p.y;
    SetCursor(previous);
    return 1;
}
