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
#include "screens/Dialog.h"
#include "screens/KeptText.h"
#include "screens/PendingRequest.h"

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

class BitMap;
class DataEntry;
class Field;
class Overlay;
class TextBox;
struct player;

// How long the form waits for the service's answer to one request.
constexpr int16_t registerAnswerSeconds = 60;

class Register : public Dialog {
  public:
    enum Busy : uint8_t { Idle = 0, Finding = 1, Creating = 2, Updating = 3 };

    Register(Address owner, int32_t mode = 0);
    ~Register() override;

    uint8_t busy() const { return m_request.busy() ? uint8_t(m_request.id()) : uint8_t(Idle); }
    int32_t mode() const { return m_mode; }
    Field* nameField() const { return m_name.get(); }
    Field* passwordField() const { return m_password.get(); }
    Field* firstField() const { return m_first.get(); }
    Field* lastField() const { return m_last.get(); }
    Field* addressField(int i) const {
        return i >= 0 && i < 4 ? m_address[size_t(i)].get() : nullptr;
    }
    Field* postcodeField() const { return m_postcode.get(); }
    Field* callbackField() const { return m_callback.get(); }
    TextBox* cvBox() const { return m_cv.get(); }
    Button* marketingToggle() const { return m_marketing.get(); }
    Button* registerButton() const { return m_register.get(); }
    Button* saveButton() const { return m_save.get(); }
    Button* cancelButton() const { return m_cancel.get(); }
    Common* common() const { return m_common.get(); }

  private:
    bool handle(Message* message) override;

    void registerStep();
    void saveStep();
    // The record from the form: false, after the reason went to the owner, when a text does
    // not fit its field or the player typed a character the record cannot carry. What the
    // player left as the found record showed it goes back as it came.
    bool buildRecord(player& out);
    // The CV as the box gives it; false when it has more than the record holds.
    bool cvText(std::string& out);
    // Waits on kind, with the wait cursor, and makes the call that sends the request; one the
    // API refuses at once is shown at once.
    template <class Call> void request(Busy kind, Call call);
    void fill(const player& found);
    void fail(const char* text);
    // The service took the record: the owner closes the form.
    void done();
    void answered(Message* message);
    // The lower picture is this form's own; the frame shows the upper one.
    void showLower(int on);

    // Declared in the reverse of the order they go: the buttons, the entries, the fields, then
    // the lower picture's overlay and picture; the frame's overlay, picture and bar follow.
    std::unique_ptr<BitMap> m_picture2;
    std::unique_ptr<Overlay> m_overlay2;
    std::unique_ptr<Field> m_callback;
    std::unique_ptr<TextBox> m_cv;
    std::unique_ptr<Field> m_postcode;
    std::array<std::unique_ptr<Field>, 4> m_address;
    std::unique_ptr<Field> m_last;
    std::unique_ptr<Field> m_first;
    std::unique_ptr<Field> m_password;
    std::unique_ptr<Field> m_name;
    std::array<std::unique_ptr<DataEntry>, 11> m_entries;
    std::unique_ptr<Button> m_cancel;
    std::unique_ptr<Button> m_save;
    std::unique_ptr<Button> m_marketing;
    std::unique_ptr<Button> m_register;
    int32_t m_mode;
    // The found record's texts, a field each.
    enum Kept {
        kPassword,
        kFirst,
        kLast,
        kAddress1,
        kPostcode = kAddress1 + 4,
        kCallback,
        kCv,
        kKept
    };
    std::array<KeptText, kKept> m_kept;
    // The request out, by its Busy kind. Its limit is kept by the alarm on "T", which counts
    // whole seconds, against a deadline in milliseconds.
    PendingRequest m_request{0};
    // The answer's time limit: alarms on "T" come back here; only the latest request's counts.
    std::unique_ptr<Channel> m_t;
    uint64_t m_deadline = 0; // milliseconds: whole seconds could end the wait up to one early
};

// Boot's way to open the form.
Process* openRegister(Address owner, int mode);
