// The screens' component tests: the real screens on the headless display with the built
// resources, the program-wide endpoints and configuration made as main makes them, and a
// recording owner that stands where the controller would. Messages reach a screen the way the
// pump hands them over; what a screen sends to itself or to its owner waits on "L" until the
// test drains it.
#pragma once
#include "base/Error.h"
#include "base/ErrorList.h"
#include "base/log.h"
#include "config/Param.h"
#include "message/Channel.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/pump.h"
#include "platform/input.h"
#include "platform/video.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/ImageSet.h"
#include "ui/KeyboardBus.h"
#include "ui/MouseBus.h"
#include "ui/imgfile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace screentest {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// One message as the owner got it: its kind and its printed body.
struct Got {
    uint16_t kind;
    std::string body;
};

// Stands where a screen's owner would be: records every message addressed to it.
class Recorder : public Process {
  public:
    Recorder() : Process("Recorder"), m_l(std::make_unique<Channel>(localBus, this)) {}
    void service(Message* message) override {
        std::ostringstream body;
        printBody(body, *message);
        got.push_back({message->kind(), body.str()});
    }
    Address self() const { return m_l->address(); }
    Channel* channel() const { return m_l.get(); }
    // The kinds in order.
    std::vector<uint16_t> kinds() const {
        std::vector<uint16_t> out;
        for (const Got& g : got) out.push_back(g.kind);
        return out;
    }
    // The body of the first message of the kind, or "(none)".
    std::string first(uint16_t kind) const {
        for (const Got& g : got)
            if (g.kind == kind) return g.body;
        return "(none)";
    }
    int count(uint16_t kind) const {
        int n = 0;
        for (const Got& g : got) n += g.kind == kind;
        return n;
    }
    std::vector<Got> got;

  private:
    std::unique_ptr<Channel> m_l;
};

inline const char* const kIni = "[comms]\n  port=COM2\n  speed=9600\n  ip_address=localhost\n"
                                "[modem]\n  init=ATZ\n[dial]\n  prefix=9,\n  number=5550100\n"
                                "[games]\n  Chess=games\\chess,chess.exe\n";
inline const char* const kUsers = "[default]\n  nickname=ALF\n[users]\n  ALF=SECRET\n  BOB=\n";
inline const char* const kGames = "Chess,A\nDraughts,A\n";

// The display, its fonts and the button looks are made once for the whole program (they
// live to its end by design); each test gets fresh endpoints, configuration and owner in a
// folder of its own files.
class ScreenTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        setenv("VK_PC_DISPLAY", "none", 1);
        const std::string& dir = folder();
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder(), ignored);
        });
        const std::string run = std::string(VK_BINARY_DIR) + "/run/";
        for (const char* f : {"vornakel.res", "vornakel.pal"})
            std::filesystem::copy_file(run + f, dir + "/" + f,
                                       std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        errorObject = new Error;
        displaySet = new DisplaySet;
        ASSERT_EQ(displaySet->Start(0x101), 0);
        imageSet = new ImageSet;
        ASSERT_EQ(imageSet->Load(), 0);
    }

    // The program's folder of files, made by the first test.
    static const std::string& folder() {
        static const std::string dir =
            (std::filesystem::temp_directory_path() / ("vk_screens_" + std::to_string(getpid())))
                .string();
        return dir;
    }

    void SetUp() override {
        ASSERT_NE(displaySet, nullptr);
        put("vornakel.ini", kIni);
        put("users.ini", kUsers);
        put("game.dat", kGames);
        if (openApi) {
            vkErrors.clear();
            ASSERT_EQ(vkOpen(), 0);
        }
        // After the client API, which opens the log on the null device.
        openLog("screens.log");
        screenErrors = new ErrorList;
        keyboardBus = new KeyboardBus("K", screenErrors);
        mouseBus = new MouseBus("M", screenErrors);
        localBus = new QueueBus("L", screenErrors);
        param = new Param;
        (void)param->read();
        ASSERT_EQ(param->readUsers(), 0);
        lineLost = 0;
        serviceUnavailable = 0;
        owner = std::make_unique<Recorder>();
        pc_input_reset();
    }

    void TearDown() override {
        drain();
        owner.reset();
        delete param;
        param = nullptr;
        delete localBus;
        localBus = nullptr;
        delete mouseBus;
        mouseBus = nullptr;
        delete keyboardBus;
        keyboardBus = nullptr;
        delete screenErrors;
        screenErrors = nullptr;
        if (openApi && vkState.open) (void)vkClose();
        openLog(nullDevice);
        // The folder goes back to the resources alone, so no test sees what another left.
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder(), ignored)) {
            const std::string name = entry.path().filename().string();
            if (name != "vornakel.res" && name != "vornakel.pal")
                std::filesystem::remove_all(entry.path(), ignored);
        }
    }

    // Delivers what waits on "L", as the main loop's drain does.
    void drain(int most = 100) {
        for (int i = 0; i < most && localBus && localBus->ready() > 0; ++i) pump(localBus);
    }
    // The log so far.
    std::string log() {
        logStream.flush();
        return slurp("screens.log");
    }

    static Point centre(const Button* b) {
        Rect r = b->GetRect();
        return Point(int16_t(r.x + r.width / 2), int16_t(r.y + r.height / 2));
    }
    // A press and a release on the button, handed to the screen as the pump would.
    static void click(Process* screen, const Button* b) { click(screen, centre(b)); }
    static void click(Process* screen, Point at) {
        Mmouse_ldown down(at.x, at.y);
        screen->service(&down);
        Mmouse_lup up(at.x, at.y);
        screen->service(&up);
    }
    static void key(Process* screen, int code) {
        Mkey m{int16_t(code)};
        screen->service(&m);
    }
    static void type(Process* screen, const char* text) {
        for (const char* p = text; *p; ++p) key(screen, *p);
    }
    // The palette index of a screen pixel.
    static int pixel(int x, int y) { return pc_video_pixel(x, y); }
    // The palette indexes of a rectangle of the screen, row by row; the whole screen unless given.
    static std::vector<int> pixels(int x = 0, int y = 0, int w = 640, int h = 480) {
        std::vector<int> out;
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) out.push_back(pixel(i, j));
        return out;
    }

    bool openApi = true;
    std::unique_ptr<Recorder> owner;
};

} // namespace screentest
