// Register: the account form, laid over the screen that opened it. Mode 0 registers a new
// player: the player fills in the form and presses register, and the player's record is
// created in the registry. Any other mode shows the signed-on player's own record, fetched
// when the form is first drawn, and saves it back.
//
// While a request is out the form shows the wait cursor and drops clicks; keys still type.
// A request the client API refuses at once, a refusal from the service and a service that
// does not answer within registerAnswerSeconds all end the same way: the reason goes to the
// error screen, the form is idle again and keeps what the player typed.
#pragma once
#include "screens/Screen.h"

#include <cstdint>
#include <ctime>

class BitMap;
class DataEntry;
class Field;
class Overlay;
class TextBox;
struct player;

// How long the form waits for the service's answer to one request.
constexpr int16_t registerAnswerSeconds = 60;

class Register : public Screen {
  public:
    enum Busy : uint8_t { Idle = 0, Finding = 1, Creating = 2, Updating = 3 };

    Register(Address owner, int32_t mode = 0);
    ~Register() override;

    void service(Message* message) override;
    void stop();

    uint8_t busy() const { return m_busy; }
    int32_t mode() const { return m_mode; }
    Field* nameField() const { return m_name; }
    Field* passwordField() const { return m_password; }
    Field* firstField() const { return m_first; }
    Field* lastField() const { return m_last; }
    Field* addressField(int i) const { return i >= 0 && i < 4 ? m_address[i] : nullptr; }
    Field* postcodeField() const { return m_postcode; }
    Field* callbackField() const { return m_callback; }
    TextBox* cvBox() const { return m_cv; }
    Button* marketingToggle() const { return m_marketing; }
    Button* registerButton() const { return m_register; }
    Button* saveButton() const { return m_save; }
    Button* cancelButton() const { return m_cancel; }
    Common* common() const { return m_common; }

  private:
    void registerStep();
    void saveStep();
    // The record from the form: false, after the reason went to the owner, when a text does
    // not fit its field or holds a character the record cannot carry.
    bool buildRecord(player& out);
    // Sends the request already packed in out; a refusal at once is shown at once.
    void request(Busy kind, int result);
    void fill(const player& found);
    void fail(const char* text);
    void idle();
    void answered(Message* message);

    BitMap* m_picture1 = nullptr;
    BitMap* m_picture2 = nullptr;
    Overlay* m_overlay1 = nullptr;
    Overlay* m_overlay2 = nullptr;
    Button* m_register = nullptr;
    Button* m_marketing = nullptr;
    Button* m_save = nullptr;
    Button* m_cancel = nullptr;
    Field* m_name = nullptr;
    Field* m_password = nullptr;
    Field* m_first = nullptr;
    Field* m_last = nullptr;
    Field* m_address[4] = {};
    Field* m_postcode = nullptr;
    TextBox* m_cv = nullptr;
    Field* m_callback = nullptr;
    DataEntry* m_entries[11] = {};
    Common* m_common = nullptr;
    int32_t m_mode;
    uint8_t m_busy = Idle;
    // The answer's time limit: alarms on "T" come back here; only the latest request's counts.
    std::unique_ptr<Channel> m_t;
    uint64_t m_deadline = 0; // milliseconds: whole seconds could end the wait up to one early
};

// Boot's way to open the form.
Process* openRegister(Address owner, int mode);
