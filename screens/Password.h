// Password: asks for the password of the chosen nickname when users.ini holds none for it,
// with a box to have it remembered; Continue starts the connection, Cancel goes back.
#pragma once
#include "screens/Screen.h"

class BitMap;
class Field;
class Ground;

class Password : public Screen {
  public:
    explicit Password(Address owner);
    ~Password() override;

    void service(Message* message) override;
    void stop();

    Field* passwordField() const { return m_field; }
    Button* storeToggle() const { return m_store; }

  private:
    void continueStep();

    BitMap* m_picture = nullptr;
    Ground* m_ground = nullptr;
    Button* m_cancel = nullptr;
    Button* m_continue = nullptr;
    Button* m_store = nullptr;
    Field* m_field = nullptr;
    Common* m_common = nullptr;
};
