// GetPassword: asks for a club's password before the player joins it. The club's password
// came with the search results; the typed text is compared here and never sent anywhere.
// Neither text is ever written to the log.
#pragma once
#include "screens/Screen.h"

class BitMap;
class DataEntry;
class Field;
class Overlay;

class GetPassword : public Screen {
  public:
    // expected belongs to the owner, which outlives the dialog.
    GetPassword(Address owner, const char* expected);
    ~GetPassword() override;

    void service(Message* message) override;
    void stop();

    // For the tests.
    Button* ok() const { return m_ok; }
    Button* cancel() const { return m_cancel; }
    Field* field() const { return m_field; }
    const Common* common() const { return m_common; }

  private:
    void check();

    const char* m_expected;
    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_ok = nullptr;
    Button* m_cancel = nullptr;
    Field* m_field = nullptr;
    DataEntry* m_fieldEntry = nullptr;
    Common* m_common = nullptr;
};
