// The client program: builds the long-lived objects in a fixed order, starts the first
// controller, runs the main loop and takes everything down again in a fixed order.
//
// The log stays on the null device until a traced log-on, so a start-up failure would go
// unseen there: each one also says what failed on the standard error stream.
#include "base/Error.h"
#include "base/ErrorList.h"
#include "base/log.h"
#include "comms/CommStack.h"
#include "comms/pserial.h"
#include "competition/Clubs.h"
#include "config/Param.h"
#include "html/renderer.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "message/pump.h"
#include "noticeboard/BaseFilter.h"
#include "noticeboard/Board.h"
#include "noticeboard/NewProposal.h"
#include "noticeboard/NoticeBoard.h"
#include "platform/machine.h"
#include "platform/window.h"
#include "screens/Boot.h"
#include "screens/PageScreen.h"
#include "screens/Register.h"
#include "screens/Setup.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/DisplaySet.h"
#include "ui/ImageSet.h"
#include "ui/KeyboardBus.h"
#include "ui/MouseBus.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace {
int startFailed(const char* what) {
    std::fprintf(stderr, "client: %s\n", what);
    return -1;
}

void setDsr(int32_t on) {
    ser_detect_dsr = on;
}

Process* openFilter(Address owner, const char* game, const char* proposer, const char* time,
                    const char* skill, int32_t clubFlag) {
    return new BaseFilter(owner, game, proposer, time, skill, clubFlag);
}

Process* openNewProposal(Address owner) {
    return new NewProposal(owner);
}
} // namespace

int main(int argc, char** argv) {
    pc_start();
    // There is no Ctrl-Break signal here; Ctrl-C stands for both.
    std::signal(SIGINT, onBreakSignal);
    std::signal(SIGTERM, onStopSignal);
    dialCancelButton = nullptr;
    static Error error; // lives until the program ends
    errorObject = &error;
    pc_window_set_lost_hook(onDisplayLost);
    pc_window_set_close_hook(onWindowClose);

    if (vkOpen() != 0) return startFailed("the client API cannot be opened");
    vkWaitIdle = dialIdlePump;
    Param::setDsrHook(setDsr);
    Param::setHostHook(set_service_host);

    param = new Param;
    param->parseArgs(argc, argv);
    (void)param->read();
    if (param->readUsers() != 0) return startFailed("users.ini cannot be read or has no [users]");
    if (bindDialStack(argc, argv) != 0)
        return startFailed("the communication stack cannot be described");

    displaySet = new DisplaySet;
    {
        // Start writes its own line (no mouse, no vornakel.res, no graphics mode ...).
        if (displaySet->Start(param->mode) != 0) return -1;
    }

    screenErrors = new ErrorList;
    keyboardBus = new KeyboardBus("K", screenErrors);
    mouseBus = new MouseBus("M", screenErrors);
    localBus = new QueueBus("L", screenErrors);
    bootScreens.registration = openRegister;
    bootScreens.setup = openSetup;
    bootScreens.help = openHelp;
    bootScreens.about = openAbout;
    bootScreens.news = openNews;
    bootScreens.noticeBoard = openNoticeBoard;
    boardScreens.clubs = openClubs;
    boardScreens.filter = openFilter;
    boardScreens.newProposal = openNewProposal;
    Boot* boot = new Boot;
    imageSet = new ImageSet;
    (void)imageSet->Load();
    if (const char* problem = init_page_renderer(displaySet->normal_font, displaySet->high_font,
                                                 displaySet->hotfont)) {
        std::string line = problem;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return startFailed(("the page renderer cannot be set up: " + line).c_str());
    }

    // No channel and no target: it goes to the newest opener of "L", which is Boot.
    localBus->write(Mboot_begin());
    runMainLoop();

    delete imageSet;
    imageSet = nullptr;
    delete boot;
    boot = nullptr;
    delete param;
    param = nullptr;
    delete localBus;
    localBus = nullptr;
    delete mouseBus;
    mouseBus = nullptr;
    delete keyboardBus;
    keyboardBus = nullptr;

    displaySet->Stop();
    (void)vkClose();
    delete displaySet;
    displaySet = nullptr;

    if (screenErrors->lastResult() != 0) {
        String text;
        while (screenErrors->popMessage(text) == 1)
            logStream << "Error: " << text.c_str() << std::endl;
    }
    const int code = loopExitCode(errorObject->code(), *screenErrors);
    delete screenErrors;
    screenErrors = nullptr;
    return code;
}
