// PageScreen: what the about, help and news pages share. A dialog whose picture frames the six
// navigation buttons and a page viewer; the viewer is made when the screen is shown, and the
// close button's release sends the page's own close message. Each page says in its Look where
// things are and what it is called.
#pragma once
#include "screens/Dialog.h"

#include <cstdint>
#include <memory>

class DispError;
class DisplaySet;
class Frame;
class Html;
struct PageButtons;

class PageScreen : public Dialog {
  public:
    struct Look {
        const char* name;          // its trace line when built
        const char* stopLine;      // null for the name and "::stop()"
        const char* picture;       // the background
        Point at;                  // its top left
        Point small;               // the first of the four small buttons
        Point close, back;         // the two wide buttons
        Frame* DisplaySet::*frame; // where the viewer shows the page
        const char* start;         // the page's address
        uint16_t closed;           // what the close button's release sends the owner
        bool answers;              // a channel on "A" too
        bool ownErrors;            // Merror opens the page's own error screen
    };

    ~PageScreen() override;

    // For the tests.
    Html* viewer() const { return m_viewer.get(); }
    const PageButtons& pageButtons() const { return *m_buttons; }
    DispError* dispError() const { return m_dispError.get(); }

  protected:
    PageScreen(const Look& look, Address owner);

    // What the pages share: the mouse and keys go to the viewer; a page with its own error
    // screen shows an Merror there until its Mdisperror_continue; the greying of its owner
    // is the owner's business, for the page's buttons are the viewer's, and a dialog over the
    // page covers its viewer. The rest goes to the frame.
    bool handle(Message* message) override;
    // The viewer, once the picture is up.
    void shown() override;
    // Whether the noticeboard stands right beneath the page: only then does its board link,
    // which closes the page, take the player there.
    virtual bool boardBeneath() const { return false; }

    // Mouse kind 1, 2 or 3 to the viewer; the close button's release sends the close message.
    void mouse(Message* message);
    // A failed check for the player to see: on the page's own error screen, or its owner's.
    void showError(const char* text);

    const Look& m_look;
    // Declared in the reverse of the order they go: the viewer, its buttons, an error screen.
    std::unique_ptr<DispError> m_dispError;
    std::unique_ptr<PageButtons> m_buttons;
    std::unique_ptr<Html> m_viewer;
};

// What Boot's factory table calls.
Process* openAbout(Address owner);
Process* openHelp(Address owner);
Process* openNews(Address owner);
