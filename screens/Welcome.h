// Welcome: the first screen of a visit. The service's welcome page in the page viewer, the
// clocks of the time connected and of the service's time of day, two lamps, and the download
// that a form on the page can start. Leaving it (its close button, or the line lost) ends the
// visit; its link to the board ("vornakel:board") hands the visit on to the noticeboard.
#pragma once
#include "screens/Download.h"
#include "screens/Screen.h"

#include <cstdint>
#include <memory>

class BitMap;
class DataEntry;
class Field;
class Ground;
class Html;
struct PageButtons;

class Welcome : public Screen {
  public:
    explicit Welcome(Address owner);
    ~Welcome() override;

    void service(Message* message) override;

    // For the tests.
    Html* viewer() const { return m_viewer.get(); }
    const PageButtons& pageButtons() const { return *m_buttons; }
    Field* connectTime() const { return m_connectTime.get(); }
    Field* serverTime() const { return m_serverTime.get(); }
    Button* receivedLamp() const { return m_received.get(); }
    Button* acceptedLamp() const { return m_accepted.get(); }
    const Download& download() const { return m_download; }

  private:
    void tick();
    void leave();
    void mouse(int kind, Point at);

    // Declared in the reverse of the order they go: the ground, the picture, the clocks and
    // their entries, the lamps, the viewer, then the page buttons it used.
    std::unique_ptr<PageButtons> m_buttons;
    std::unique_ptr<Html> m_viewer;
    std::unique_ptr<Button> m_accepted;
    std::unique_ptr<Button> m_received;
    std::unique_ptr<DataEntry> m_serverEntry;
    std::unique_ptr<DataEntry> m_connectEntry;
    std::unique_ptr<Field> m_serverTime;
    std::unique_ptr<Field> m_connectTime;
    std::unique_ptr<BitMap> m_picture;
    std::unique_ptr<Ground> m_ground;
    int32_t m_receivedTimer = 0;
    int32_t m_acceptedTimer = 0;
    Download m_download{Download::Texts::WithReason};
    bool m_left = false;        // the visit's end has been asked for once
    bool m_clocksShown = false; // the first tick has drawn them
};
