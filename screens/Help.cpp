#include "screens/Help.h"

#include "base/log.h"
#include "message/Messages.h"
#include "screens/DispError.h"
#include "ui/DisplaySet.h"
#include "ui/Overlay.h"

namespace {
const PageScreen::Look kHelpLook{"Help",
                                 "help",
                                 Point(90, 0),
                                 Point(104, 402),
                                 Point(307, 421),
                                 Point(307, 445),
                                 "file:///~/help/help.htm",
                                 false,
                                 true};
} // namespace

Process* openHelp(Address owner) {
    return new Help(owner);
}

Help::Help(Address owner) : PageScreen(kHelpLook, "Help", owner) {
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

Help::~Help() {
    logStream << "~Help" << std::endl;
    takeDown();
    delete m_dispError;
    m_dispError = nullptr;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void Help::stop() {
    closeChannels("Help::stop()");
}

void Help::closed() {
    Mhelp_leave done;
    sendOwner(done);
}

void Help::service(Message* message) {
    if (message->kind() != kind::Mshow) {
        PageScreen::service(message);
        return;
    }
    (void)m_overlay->Show(1);
    makeViewer(displaySet->help_frame);
    Render();
}
