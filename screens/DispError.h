// DispError: the dialog that shows one line of text until the player presses Continue. The
// kind picks its picture: 0 a notice, 1 a refusal or failed check, 2 an unexpected failure.
// An error answer that arrives on "A" while it is up opens a second one on top of it.
#pragma once
#include "base/String.h"
#include "screens/Screen.h"

class BitMap;
class Field;
class Overlay;

class DispError : public Screen {
  public:
    DispError(const char* text, Address owner, int kind);
    ~DispError() override;

    void service(Message* message) override;
    void stop();

    // The picture of a kind; a kind outside 0 to 2 is shown as a system error.
    static const char* pictureOf(int kind);

    const DispError* second() const { return m_second; }
    Field* textField() const { return m_text; }

  private:
    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_continue = nullptr;
    Field* m_text = nullptr;
    DispError* m_second = nullptr;
};
