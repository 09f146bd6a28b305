// PleaseWait: the dialog with a Cancel button that stands while the client connects and logs
// the player on. It runs both blocking calls itself and reports the outcome to its owner:
// success, a failed or cancelled connection, or a refused log-on. Mode 0 connects and logs
// on; mode 1 only logs on over a line that is already up.
#pragma once
#include "screens/Dialog.h"

#include <cstdint>
#include <memory>

class DispError;

// The game registration phase's counters; every Mshow sets them to 0.
extern int32_t gamesToRegister;
extern int32_t gamesRegistered;
extern int32_t gamesRefused;
extern int32_t nextGame;

// The reason shown when the player cancelled.
extern const char* const userCancelled;

class PleaseWait : public Dialog {
  public:
    PleaseWait(Address owner, int mode);
    ~PleaseWait() override;

    Button* cancelButton() const { return m_cancel.get(); }
    const DispError* errorScreen() const { return m_error.get(); }

  private:
    bool handle(Message* message) override;
    void shown() override;

    void connectStep();
    void loginStep();
    void registerGame();
    void gameAnswered();
    void showError(const char* text);
    // The visit cannot go on: the line is hung up and the nickname screen shows why.
    void endVisit(const char* reason);

    // Declared in the reverse of the order they go: Cancel, then an error dialog still up.
    std::unique_ptr<DispError> m_error;
    std::unique_ptr<Button> m_cancel;
    uint8_t m_mode;
};
