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

    BitMap* hand2 = cursor_bitmap("hand2");
    BitMap* hand1 = cursor_bitmap("hand1");
    BitMap* waitcurs = cursor_bitmap("waitcurs");
    BitMap* pointer2 = cursor_bitmap("pointer2");
    BitMap* pointer1 = cursor_bitmap("pointer1");
    display = new Display(mode, "vornakel", Rect(0, 0, 640, 480), pointer1, pointer2, waitcurs,
                          hand1, hand2);
    if (!display) return Fail("new Display failed");
    if (display->ErrorText()) {
        const char* detail = display->ErrorText();
        return Fail("new Display failed", detail);
    }

    help_frame = new Frame(display, Rect(102, 120, 495, 270), Point(0, 0));
    if (!help_frame || help_frame->ErrorText()) return Fail("new help frame failed");
    about_frame = new Frame(display, Rect(190, 145, 320, 230), Point(0, 0));
    if (!about_frame || about_frame->ErrorText()) return Fail("new about frame failed");
    full_frame = new Frame(display, Rect(0, 0, 640, 480), Point(0, 0));
    if (!full_frame || full_frame->ErrorText()) return Fail("new frame failed");
    text_cursor = new BitMap("textcurs");
    if (!text_cursor || text_cursor->ErrorText()) return Fail("new cursor bitmap failed");
    (void)display->SetCursor(kCursorPointer);

    if (!(normal_font = load_font("norm", 255))) return Fail("load_font 1 failed");
    if (!(high_font = load_font("high", 255))) return Fail("load_font 2 failed");
    if (!(hotfont = load_font("norm", 249))) return Fail("hotfont failed");
    if (!(clubtype_font = load_font("icon", 255))) return Fail("clubtype_font failed");
    if (!(status_font = load_font("stat", 255))) return Fail("status_font failed");
    if (!(password_font = make_pw_font("norm", 42))) return Fail("make_pw_font failed");
    return 0;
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
