// NickName: the first screen, and the one every failed or ended visit comes back to. The
// player types a nickname or picks a known one and connects, opens the Setup screen (whose
// saved settings it applies to the running program), or quits. Built with a text, it shows
// that text in the error screen when first drawn.
//
// Also the three checks on nicknames and passwords that several screens share; each sends
// the reason of a failure as an error display request to the owner and returns 0.
#pragma once
#include "base/String.h"
#include "screens/Screen.h"

class BitMap;
class DataEntry;
class Field;
class Ground;
class ScrollBox;

// 0 when every character is an ASCII letter, digit or space (an empty text included), else -1.
[[nodiscard]] int checkAlnum(const char* text);
// 1 when valid; else 0, after the reason went to owner through channel.
[[nodiscard]] int checkNickname(const char* text, Channel* channel, Address owner);
[[nodiscard]] int checkPassword(const char* text, Channel* channel, Address owner,
                                const char* expected);

class NickName : public Screen {
  public:
    NickName(Address owner, const String& text);
    ~NickName() override;

    void service(Message* message) override;
    void stop();
    int populate();

    Field* nameField() const { return m_name; }
    ScrollBox* names() const { return m_names; }
    Process* setupScreen() const { return m_setup; }

  private:
    void connectStep();
    void applySetup();

    BitMap* m_picture = nullptr;
    Ground* m_ground = nullptr;
    Button* m_connect = nullptr;
    Button* m_setupButton = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    Field* m_name = nullptr;
    DataEntry* m_nameEntry = nullptr;
    ScrollBox* m_names = nullptr;
    Common* m_common = nullptr;
    Process* m_setup = nullptr;
    String m_text;
};
