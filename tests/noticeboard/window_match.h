// A match of two in which DORA's client runs in a window on a virtual display of the test's own
// and ALF's headless: the display, the service with the demonstration's games, DORA's folder
// with her game held, and where each one's trace is. Where no display can be started the test
// is skipped, saying why.
#pragma once
#include "board_script.h"
#include "game_setup.h"
#include "platform/window.h"
#include "tests/support/virtual_display.h"

#include <filesystem>
#include <memory>

namespace windowmatch {

// How long anything the rows wait on may take before the run counts as hung.
constexpr int kWindowHangMs = 60000;
// Holds a script where it is, on its screen, until the test has done with the client; a client
// still there when the await gives up ends with the script's failure, 3.
inline const std::string kStay = "await 120 go.txt never\n";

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

// What a row says where no display can be started, before why.
constexpr const char* kNoDisplay = "the window's rows need a virtual display: ";

// A client in a window on a display of its own with a service of its own, for one row: skipped
// where the display is not available().
struct OwnWindow {
    OwnWindow(const std::string& row, std::vector<std::string> service_options)
        : client(row), x(client.dir + "/xvfb.log"), options(std::move(service_options)) {}

    // Starts the service and the client under the script, which goes on to picture where it
    // took the client (there.png) and stays there; returns once the picture is taken and the
    // window is found.
    void startThere(const std::string& script) {
        service = std::make_unique<clientrun::Service>(client.dir, options);
        ASSERT_NE(service->port(), 0) << service->log();
        pid = client.start(script + "png there.png\n" + kStay, inWindow(client, *service, x));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(clientrun::waitOnFile(client.dir, kWindowHangMs, [&] {
            return std::filesystem::exists(client.dir + "/there.png") || ::kill(pid, 0) != 0;
        })) << clientrun::slurp(client.dir + "/client.err");
        window = x.find(kPcWindowTitle, kWindowHangMs);
        ASSERT_NE(window, 0u) << "the client's window";
    }

    clientrun::Client client;
    xdisplay::VirtualDisplay x;
    std::vector<std::string> options;
    std::unique_ptr<clientrun::Service> service;
    pid_t pid = -1;
    xdisplay::WindowId window = 0;
};

class WindowMatch : public gamesetup::GameRun {
  protected:
    void SetUp() override {
        GameRun::SetUp();
        if (!x.available()) GTEST_SKIP() << kNoDisplay << x.why();
        ASSERT_NE(startService().port(), 0) << service().log();
        game = holdGame(dora, true);
    }

    // Into her game: ALF proposes, accepts DORA and starts, and stays in his room; DORA, in
    // the window, offers, is accepted and stays in her game. Her window once her game runs.
    void toHerGame(xdisplay::WindowId* window) {
        using namespace boardscript;
        alf.enter();
        m_alf = alf.start(proposeAcceptAndStart(doraTrace) + got("Aplay[", 60) + kStay,
                          alf.env(service()));
        ASSERT_GT(m_alf, 0);
        ASSERT_TRUE(service().waitFor("vk_testservice: connection 1\n", kWindowHangMs));
        dora.enter();
        m_dora = dora.start(offerAndBeAccepted(alfTrace) + got("Aplay[", 60) + kStay,
                            inWindow(dora, service(), x));
        ASSERT_GT(m_dora, 0);
        ASSERT_TRUE(running(game)) << clientrun::slurp(dora.dir + "/client.err");
        *window = x.find(kPcWindowTitle, kWindowHangMs);
        ASSERT_NE(*window, 0u) << "her window";
    }

    xdisplay::VirtualDisplay x{dir + "/xvfb.log"};
    clientrun::Client& alf = *this;
    clientrun::Client dora{"dora"};
    std::string game; // her game's folder
    const std::string alfTrace = alf.dir + "/api.log", doraTrace = dora.dir + "/api.log";
};

} // namespace windowmatch
