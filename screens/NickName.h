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

#include <memory>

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
    int populate();

    Field* nameField() const { return m_name.get(); }
    ScrollBox* names() const { return m_names.get(); }
    Process* setupScreen() const { return m_setup.get(); }

  private:
    void connectStep();
    void applySetup();

    // Declared in the reverse of the order they go: the buttons, the name's entry and field,
    // the list, the ground, the picture, the bar, then the Setup screen.
    std::unique_ptr<Process> m_setup;
    std::unique_ptr<Common> m_common;
    std::unique_ptr<BitMap> m_picture;
    std::unique_ptr<Ground> m_ground;
    std::unique_ptr<ScrollBox> m_names;
    std::unique_ptr<Field> m_name;
    std::unique_ptr<DataEntry> m_nameEntry;
    std::unique_ptr<Button> m_down;
    std::unique_ptr<Button> m_up;
    std::unique_ptr<Button> m_setupButton;
    std::unique_ptr<Button> m_connect;
    String m_text;
};
