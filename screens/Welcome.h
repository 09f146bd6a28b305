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
    void stop();

    // For the tests.
    Html* viewer() const { return m_viewer; }
    const PageButtons& pageButtons() const { return *m_buttons; }
    Field* connectTime() const { return m_connectTime; }
    Field* serverTime() const { return m_serverTime; }
    Button* receivedLamp() const { return m_received; }
    Button* acceptedLamp() const { return m_accepted; }
    const Download& download() const { return m_download; }

  private:
    void tick();
    void leave();
    void mouse(int kind, Point at);

    BitMap* m_picture = nullptr;
    Ground* m_ground = nullptr;
    Field* m_connectTime = nullptr;
    Field* m_serverTime = nullptr;
    DataEntry* m_connectEntry = nullptr;
    DataEntry* m_serverEntry = nullptr;
    Button* m_received = nullptr;
    Button* m_accepted = nullptr;
    std::unique_ptr<PageButtons> m_buttons;
    Html* m_viewer = nullptr;
    int32_t m_receivedTimer = 0;
    int32_t m_acceptedTimer = 0;
    Download m_download{Download::Texts::WithReason};
    bool m_left = false;        // the visit's end has been asked for once
    bool m_clocksShown = false; // the first tick has drawn them
};
