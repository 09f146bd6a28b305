// BadNickName: the full screen shown when the service refused the log-on while the line
// stays up. It says why and offers to try again over the same line (Return), to register, or
// to give up (Quit: the line is hung up and the nickname screen follows).
#pragma once
#include "base/String.h"
#include "screens/Screen.h"

class BitMap;
class Field;
class Ground;

class BadNickName : public Screen {
  public:
    BadNickName(Address owner, const String& reason);
    ~BadNickName() override;

    void service(Message* message) override;
    void stop();

    Field* nameField() const { return m_name; }
    Field* passwordField() const { return m_password; }

  private:
    // Stores both fields in the configuration and sends the button's message, or asks for both.
    void fieldCheck(Message& next);

    BitMap* m_picture = nullptr;
    Ground* m_ground = nullptr;
    Button* m_return = nullptr;
    Button* m_register = nullptr;
    Field* m_name = nullptr;
    Field* m_password = nullptr;
    Common* m_common = nullptr;
    String m_reason;
};
