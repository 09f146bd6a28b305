// NewLadder: the competition form in its three modes: a new one, one the player created, and one
// somebody else created, shown read-only.
#pragma once
#include "screens/Screen.h"

#include <cstdint>

class NewLadder : public Screen {
  public:
    // mode 0 new, 1 update, 2 view; name is read when the form shows itself.
    NewLadder(Address owner, uint8_t mode, const char* name);
    ~NewLadder() override;

    void service(Message* message) override;
    void stop();

  private:
    uint8_t m_mode;
    const char* m_name;
};
