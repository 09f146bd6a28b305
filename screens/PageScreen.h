// PageScreen: what the about, help and news pages share. A background picture shown by an
// overlay, the six navigation buttons and a page viewer in a frame; the viewer is made when the
// screen is shown, and the close button's release sends the page's own close message. Each
// page says in its Look where things are and what it is called.
#pragma once
#include "screens/Screen.h"

#include <memory>

class BitMap;
class DispError;
class Frame;
class Html;
class Overlay;
struct PageButtons;

class PageScreen : public Screen {
  public:
    struct Look {
        const char* name;    // the trace names are made from it
        const char* picture; // the background
        Point at;            // its top left
        Point small;         // the first of the four small buttons
        Point close, back;   // the two wide buttons
        const char* start;   // the page's address
        bool answers;        // a channel on "A" too
        bool ownErrors;      // Merror opens the page's own error screen
    };

    ~PageScreen() override;

    // What the pages share: the mouse and keys go to the viewer; a page with its own error
    // screen shows an Merror there until its Mdisperror_continue; the rest goes to the owner.
    void service(Message* message) override;

    // For the tests.
    Html* viewer() const { return m_viewer; }
    const PageButtons& pageButtons() const { return *m_buttons; }
    DispError* dispError() const { return m_dispError; }

  protected:
    PageScreen(const Look& look, const char* trace, Address owner);

    // The viewer in frame, on the page's start address.
    void makeViewer(Frame* frame);
    // Mouse kind 1, 2 or 3 to the viewer; the close button's release calls closed. The
    // viewer's answer, kHtmlNothing before it exists.
    int mouse(Message* message);
    // A failed check for the player to see: on the page's own error screen, or its owner's.
    void showError(const char* text);
    // Sends the page's own close message to the owner.
    virtual void closed() = 0;
    void key(Message* message);
    // Restores the screen under the overlay and deletes the viewer, the buttons, the overlay
    // and the background.
    void takeDown();

    const Look& m_look;
    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    std::unique_ptr<PageButtons> m_buttons;
    Html* m_viewer = nullptr;
    DispError* m_dispError = nullptr;
};

// What Boot's factory table calls.
Process* openAbout(Address owner);
Process* openHelp(Address owner);
Process* openNews(Address owner);
