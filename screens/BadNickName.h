// BadNickName: the full screen shown when the service refused the log-on while the line
// stays up. It says why and offers to try again over the same line (Return), to register, or
// to give up (Quit: the line is hung up and the nickname screen follows).
#pragma once
#include "base/String.h"
#include "screens/Screen.h"

#include <memory>

class BitMap;
class Field;
class Ground;

class BadNickName : public Screen {
  public:
    BadNickName(Address owner, const String& reason);
    ~BadNickName() override;

    void service(Message* message) override;

    Field* nameField() const { return m_name.get(); }
    Field* passwordField() const { return m_password.get(); }

  private:
    // Stores both fields in the configuration and sends the button's message, or asks for both.
    void fieldCheck(Message& next);

    // Declared in the reverse of the order they go: the buttons, the fields, the ground, the
    // picture, then the bar.
    std::unique_ptr<Common> m_common;
    std::unique_ptr<BitMap> m_picture;
    std::unique_ptr<Ground> m_ground;
    std::unique_ptr<Field> m_password;
    std::unique_ptr<Field> m_name;
    std::unique_ptr<Button> m_register;
    std::unique_ptr<Button> m_return;
    String m_reason;
};
