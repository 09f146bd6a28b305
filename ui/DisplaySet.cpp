#include "ui/DisplaySet.h"

#include "base/Error.h"
#include "base/log.h"
#include "ui/BitMap.h"
#include "ui/Display.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/imgfile.h"
#include "ui/mouse.h"

#include <cstdio>
#include <cstring>

DisplaySet* displaySet = nullptr;

void setCursor(int shape) {
    if (displaySet && displaySet->display) (void)displaySet->display->SetCursor(shape);
}

namespace {
// The fatal path gives the screen back through this, whatever has failed.
void restore_screen() {
    if (displaySet) displaySet->Stop();
}

// The cursor pictures, each loaded by name with no colour mask.
BitMap* cursor_bitmap(const char* name) {
    BitMap* bitmap = new BitMap(name, kNoMask);
    return bitmap;
}
} // namespace

int DisplaySet::Fail(const char* line, const char* detail) {
    // Once the display exists the screen is in graphics mode, where nothing written to the
    // console can be seen: give it back first.
    if (display) Stop();
    std::fprintf(stderr, "%s\n", line);
    if (detail && *detail) {
        size_t n = std::strlen(detail);
        std::fprintf(stderr, detail[n - 1] == '\n' ? "%s" : "%s\n", detail);
    }
    return -1;
}

int DisplaySet::Start(int mode) {
    Error::setRestoreScreenHook(restore_screen);
    if (!mouse_init(Size(640, 480))) return Fail("Mouse initialisation failed");
    if (img_open("vornakel.res") != 1) return Fail("preload_iamges failed");
    logStream << mode << std::endl;

    BitMap* hand2 = m_cursors[0] = cursor_bitmap("hand2");
    BitMap* hand1 = m_cursors[1] = cursor_bitmap("hand1");
    BitMap* waitcurs = m_cursors[2] = cursor_bitmap("waitcurs");
    BitMap* pointer2 = m_cursors[3] = cursor_bitmap("pointer2");
    BitMap* pointer1 = m_cursors[4] = cursor_bitmap("pointer1");
    display = m_display = new Display(mode, "vornakel", Rect(0, 0, 640, 480), pointer1, pointer2,
                                      waitcurs, hand1, hand2);
    if (!display) return Fail("new Display failed");
    if (display->ErrorText()) {
        const char* detail = display->ErrorText();
        return Fail("new Display failed", detail);
    }

    help_frame = m_frames[0] = new Frame(display, Rect(102, 120, 495, 270), Point(0, 0));
    if (!help_frame || help_frame->ErrorText()) return Fail("new help frame failed");
    about_frame = m_frames[1] = new Frame(display, Rect(190, 145, 320, 230), Point(0, 0));
    if (!about_frame || about_frame->ErrorText()) return Fail("new about frame failed");
    full_frame = m_frames[2] = new Frame(display, Rect(0, 0, 640, 480), Point(0, 0));
    if (!full_frame || full_frame->ErrorText()) return Fail("new frame failed");
    text_cursor = m_text_cursor = new BitMap("textcurs");
    if (!text_cursor || text_cursor->ErrorText()) return Fail("new cursor bitmap failed");
    (void)display->SetCursor(kCursorPointer);

    if (!(normal_font = m_fonts[0] = load_font("norm", 255))) return Fail("load_font 1 failed");
    if (!(high_font = m_fonts[1] = load_font("high", 255))) return Fail("load_font 2 failed");
    if (!(hotfont = m_fonts[2] = load_font("norm", 249))) return Fail("hotfont failed");
    if (!(clubtype_font = m_fonts[3] = load_font("icon", 255))) return Fail("clubtype_font failed");
    if (!(status_font = m_fonts[4] = load_font("stat", 255))) return Fail("status_font failed");
    if (!(password_font = m_fonts[5] = make_pw_font("norm", 42)))
        return Fail("make_pw_font failed");
    return 0;
}

DisplaySet::~DisplaySet() {
    // The cursors below are the display's until it has gone; a display set in from outside is
    // its owner's to release.
    if (display && display == m_display) Stop();
    for (Font* f : m_fonts) free_font(f);
    delete m_text_cursor;
    for (Frame* f : m_frames) delete f;
    for (BitMap* b : m_cursors) delete b;
}

void DisplaySet::Stop() {
    mouse_term();
    if (display) {
        (void)display->SetCursor(kCursorHidden);
        Display* gone = display;
        // Cleared first, so that a failure while the display goes cannot come back here.
        display = nullptr;
        delete gone;
    }
}
