#include "screens/About.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/DispError.h"
#include "screens/client.h"
#include "ui/BitMap.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

namespace {
const PageScreen::Look kAboutLook{"About",
                                  "aboutvk",
                                  Point(170, 50),
                                  Point(178, 382),
                                  Point(302, 382),
                                  Point(302, 406),
                                  "file:///~/help/about.htm",
                                  false,
                                  true};
} // namespace

Process* openAbout(Address owner) {
    return new About(owner);
}

About::About(Address owner) : PageScreen(kAboutLook, "About()", owner) {
    DisplaySet& d = *displaySet;
    m_version =
        new_Field("version", d.full_frame, Rect(348, 118, 33, 12), d.normal_font, d.text_cursor, 0);
    (void)labels.append(m_version);
    (void)m_version->SetText(param ? param->version.c_str() : "");
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

About::~About() {
    logStream << "~About" << std::endl;
    if (m_overlay) (void)m_overlay->Show(0);
    logStream << "1" << std::endl;
    delete m_picture;
    m_picture = nullptr;
    logStream << "2" << std::endl;
    delete m_overlay;
    m_overlay = nullptr;
    logStream << "3" << std::endl;
    delete m_dispError;
    m_dispError = nullptr;
    logStream << "4" << std::endl;
    takeDown();
    logStream << "5" << std::endl;
    delete m_version;
    m_version = nullptr;
    logStream << "6" << std::endl;
    Mrestore restore;
    sendOwner(restore);
    logStream << "7" << std::endl;
    stop();
    logStream << "8" << std::endl;
    logStream << "9" << std::endl;
}

void About::stop() {
    closeChannels("About::Stop()");
}

void About::closed() {
    Mabout_ok done;
    sendOwner(done);
}

void About::service(Message* message) {
    if (message->kind() != kind::Mshow) {
        PageScreen::service(message);
        return;
    }
    (void)m_overlay->Show(1);
    Render();
    makeViewer(displaySet->about_frame);
}
