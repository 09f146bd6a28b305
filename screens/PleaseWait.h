// PleaseWait: the dialog with a Cancel button that stands while the client connects and logs
// the player on. It runs both blocking calls itself and reports the outcome to its owner:
// success, a failed or cancelled connection, or a refused log-on. Mode 0 connects and logs
// on; mode 1 only logs on over a line that is already up.
#pragma once
#include "screens/Screen.h"

#include <cstdint>

class BitMap;
class DispError;
class Overlay;

// The game registration phase's counters; every Mshow sets them to 0.
extern int32_t gamesToRegister;
extern int32_t gamesRegistered;
extern int32_t gamesRefused;
extern int32_t nextGame;

// The reason shown when the player cancelled.
extern const char* const userCancelled;

class PleaseWait : public Screen {
  public:
    PleaseWait(Address owner, int mode);
    ~PleaseWait() override;

    void service(Message* message) override;
    void stop();

    Button* cancelButton() const { return m_cancel; }
    const DispError* errorScreen() const { return m_error; }

  private:
    void connectStep();
    void loginStep();
    void registerGame();
    void gameAnswered();
    void showError(const char* text);
    // The visit cannot go on: the line is hung up and the nickname screen shows why.
    void endVisit(const char* reason);

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_cancel = nullptr;
    Common* m_common = nullptr;
    DispError* m_error = nullptr;
    uint8_t m_mode;
};
