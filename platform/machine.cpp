#include "platform/machine.h"

#include "platform/input.h"
#include "platform/speaker.h"
#include "platform/video.h"
#include "platform/window.h"

void pc_start() {
    static bool started = false;
    if (started) return;
    started = true;
    // The card first: the window shows what it shows.
    pc_video_start();
    pc_input_start();
    pc_window_start();
    pc_speaker_start();
}
