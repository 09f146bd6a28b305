// GetPassword: asks for a club's password before the player joins it. The club's password
// came with the search results; the typed text is compared here and never sent anywhere.
// Neither text is ever written to the log.
#pragma once
#include "screens/Dialog.h"

#include <memory>

class DataEntry;
class Field;

class GetPassword : public Dialog {
  public:
    // expected belongs to the owner, which outlives the dialog.
    GetPassword(Address owner, const char* expected);
    ~GetPassword() override;

    // For the tests.
    Button* ok() const { return m_ok.get(); }
    Button* cancel() const { return m_cancel.get(); }
    Field* field() const { return m_field.get(); }
    const Common* common() const { return m_common.get(); }

  private:
    bool handle(Message* message) override;
    void check();

    const char* m_expected;
    std::unique_ptr<Field> m_field;
    std::unique_ptr<Button> m_ok;
    std::unique_ptr<Button> m_cancel;
    std::unique_ptr<DataEntry> m_fieldEntry; // goes before the field it refers to
};
