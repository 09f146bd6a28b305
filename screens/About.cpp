#include "screens/About.h"

#include "base/log.h"
#include "config/Param.h"
#include "html/Html.h"
#include "message/Messages.h"
#include "screens/DispError.h"
#include "screens/PageButtons.h"
#include "screens/client.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/loaders.h"

namespace {
// The about page numbers the steps of its going in the log; the frame restores the owner and
// closes the channels among the last three.
constexpr PageScreen::Look kAboutLook{
    .name = "About()",
    .stopLine = "7\nAbout::Stop()\n8\n9",
    .picture = "aboutvk",
    .at = Point(170, 50),
    .small = Point(178, 382),
    .close = Point(302, 382),
    .back = Point(302, 406),
    .frame = &DisplaySet::about_frame,
    .start = "file:///~/help/about.htm",
    .closed = kind::Mabout_ok,
    .answers = false,
    .ownErrors = true,
};

void aboutStep(int number) {
    logStream << number << std::endl;
}
} // namespace

Process* openAbout(Address owner) {
    return new About(owner);
}

About::About(Address owner) : PageScreen(kAboutLook, owner) {
    DisplaySet& d = *displaySet;
    m_version.reset(new_Field("version", d.full_frame, Rect(348, 118, 33, 12), d.normal_font,
                              d.text_cursor, 0));
    (void)labels.append(m_version.get());
    (void)m_version->SetText(param ? param->version.c_str() : "");
    finishBare();
}

About::~About() {
    logStream << "~About" << std::endl;
    aboutStep(1);
    aboutStep(2);
    aboutStep(3);
    // Its numbered steps fall between these, so they go here rather than as members do.
    m_dispError.reset();
    aboutStep(4);
    m_viewer.reset();
    m_buttons.reset();
    aboutStep(5);
    m_version.reset();
    aboutStep(6);
}
