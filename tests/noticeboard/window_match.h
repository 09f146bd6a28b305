// A match of two in which DORA's client runs in a window on a virtual display of the test's own
// and ALF's headless: the display, the service with the demonstration's games, DORA's folder
// with her game held, and where each one's trace is. Where no display can be started the test
// is skipped, saying why.
#pragma once
#include "game_setup.h"
#include "tests/support/virtual_display.h"

namespace windowmatch {

// A client's settings for a run in a window on the display, beside the service's port.
inline std::vector<std::string> inWindow(clientrun::Client& who, const clientrun::Service& service,
                                         const xdisplay::VirtualDisplay& x,
                                         std::vector<std::string> more = {}) {
    // Under the sanitizers the client's leaks go unchecked: the display's own libraries (the
    // session bus's, and those SDL unloads as it quits) leave blocks behind that cannot be told
    // apart. The client's own code is checked by every headless run.
    more.insert(more.end(),
                {"VK_PC_DISPLAY=window", "DISPLAY=" + x.name(), "LSAN_OPTIONS=detect_leaks=0"});
    return who.env(service, more);
}

class WindowMatch : public gamesetup::GameRun {
  protected:
    void SetUp() override {
        GameRun::SetUp();
        if (!x.available()) GTEST_SKIP() << "the window's rows need a virtual display: " << x.why();
        ASSERT_NE(startService().port(), 0) << service().log();
        game = holdGame(dora, true);
    }

    xdisplay::VirtualDisplay x{dir + "/xvfb.log"};
    clientrun::Client& alf = *this;
    clientrun::Client dora{"dora"};
    std::string game; // her game's folder
    const std::string alfTrace = alf.dir + "/api.log", doraTrace = dora.dir + "/api.log";
};

} // namespace windowmatch
