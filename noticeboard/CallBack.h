// CallBack: before the player leaves the board, for how long the service may call him back,
// as a window from one clock time to another beside his call-back number. Ok records the
// window's length in minutes; the don't-call toggle and cancel record nothing.
#pragma once
#include "screens/Dialog.h"

#include <cstdint>
#include <memory>

class DataEntry;
class Field;
class IntRangeField;

// Minutes from h1:m1 to h2:m2, the end taken on the next day when it comes first.
int32_t callbackMinutes(int32_t h1, int32_t m1, int32_t h2, int32_t m2);

class CallBack : public Dialog {
  public:
    explicit CallBack(Address owner);
    ~CallBack() override;

    Button* cancel() const { return m_cancel.get(); }
    Button* ok() const { return m_ok.get(); }
    Button* dontCall() const { return m_dontCall.get(); }
    Field* number() const { return m_number.get(); }
    IntRangeField* spin(int index) const { return m_spins[index].get(); }

  private:
    bool handle(Message* message) override;
    void okPressed();

    std::unique_ptr<Button> m_cancel, m_ok, m_dontCall;
    std::unique_ptr<Field> m_number;
    std::unique_ptr<DataEntry> m_numberEntry;  // shows the number, never typed into
    std::unique_ptr<IntRangeField> m_spins[4]; // from hour, from minute, to hour, to minute
};
