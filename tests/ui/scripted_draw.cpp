// A small program with a client's main loop, for scripted runs: it sets the VESA mode through
// the driver and follows the mouse and the keys. A press draws a 10x10 square of colour 7 with
// its corner at the pointer; "r" fills (20, 20)-(59, 39) with colour 12; Esc puts the BIOS mode
// back and ends the run (code 0, or 4 when the BIOS mode did not come back).
#include "platform/machine.h"
#include "ui/keyboard.h"
#include "ui/mouse.h"
#include "ui/vesa.h"

#include <cstdio>

int main() {
    pc_start();
    int bios_mode = fb_getbiosmode();
    const int32_t wanted[] = {0x101, 0x103, -1};
    if (fb_init(wanted) < 0) {
        std::fputs("scripted_draw: no mode\n", stderr);
        return 2;
    }
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) palette[i] = uint32_t(i & 63) * 0x010101u;
    palette[7] = 0x003F3F3F;  // white
    palette[12] = 0x0000003F; // red
    fb_setpalette(palette);
    if (mouse_init(Size(640, 480)) == 0) return 2;
    for (;;) {
        mouse_poll();
        MouseEvent e;
        while (mouse_pending())
            if (mouse_pop(&e) && e.kind == kMousePressed)
                fb_fillrect(e.position.x, e.position.y, int16_t(e.position.x + 9),
                            int16_t(e.position.y + 9), 7);
        int key = get_key();
        if (key == 'r') fb_fillrect(20, 20, 59, 39, 12);
        if (key == kKeyEsc) break;
    }
    fb_setbiosmode(bios_mode);
    return fb_getbiosmode() == bios_mode ? 0 : 4;
}
