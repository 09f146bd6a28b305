// Password: asks for the password of the chosen nickname when users.ini holds none for it,
// with a box to have it remembered; Continue starts the connection, Cancel goes back.
#pragma once
#include "screens/Screen.h"

#include <memory>

class BitMap;
class Field;
class Ground;

class Password : public Screen {
  public:
    explicit Password(Address owner);
    ~Password() override;

    void service(Message* message) override;

    Field* passwordField() const { return m_field.get(); }
    Button* storeToggle() const { return m_store.get(); }

  private:
    void continueStep();

    // Declared in the reverse of the order they go: the buttons, the field, the ground, the
    // picture, then the bar.
    std::unique_ptr<Common> m_common;
    std::unique_ptr<BitMap> m_picture;
    std::unique_ptr<Ground> m_ground;
    std::unique_ptr<Field> m_field;
    std::unique_ptr<Button> m_store;
    std::unique_ptr<Button> m_cancel;
    std::unique_ptr<Button> m_continue;
};
