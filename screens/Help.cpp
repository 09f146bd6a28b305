/*
 * Opens the help pages as a PageScreen driven by one constant table, which starts it at a local
 * page, shows errors in its own error screen and posts Mhelp_leave to the owner on closing.
 */
#include "screens/Help.h"

#include "message/Messages.h"
#include "ui/DisplaySet.h"

namespace {
constexpr PageScreen::Look kHelpLook{
    .name = "Help",
    .stopLine = nullptr,
    .picture = "help",
    .at = Point(90, 0),
    .small = Point(104, 402),
    .close = Point(307, 421),
    .back = Point(307, 445),
    .frame = &DisplaySet::help_frame,
    .start = "file:///~/help/help.htm",
    .closed = kind::Mhelp_leave,
    .answers = false,
    .ownErrors = true,
};
} // namespace

Process* openHelp(Address owner) {
    return new Help(owner);
}

Help::Help(Address owner) : PageScreen(kHelpLook, owner) {
    finishBare();
}

Help::~Help() {
    traceGone();
}
