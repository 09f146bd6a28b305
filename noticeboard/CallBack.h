// CallBack: before the player leaves the board, for how long the service may call him back,
// as a window from one clock time to another beside his call-back number. Ok records the
// window's length in minutes; the don't-call toggle and cancel record nothing.
#pragma once
#include "screens/Screen.h"

#include <cstdint>

class BitMap;
class DataEntry;
class Field;
class IntRangeField;
class Overlay;

// Minutes from h1:m1 to h2:m2, the end taken on the next day when it comes first.
int32_t callbackMinutes(int32_t h1, int32_t m1, int32_t h2, int32_t m2);

class CallBack : public Screen {
  public:
    explicit CallBack(Address owner);
    ~CallBack() override;

    void service(Message* message) override;
    void stop();

    Button* cancel() const { return m_cancel; }
    Button* ok() const { return m_ok; }
    Button* dontCall() const { return m_dontCall; }
    Button* help() const { return m_common->help; }
    Field* number() const { return m_number; }
    IntRangeField* spin(int index) const { return m_spins[index]; }

  private:
    void clicked();
    void okPressed();

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_cancel = nullptr;
    Button* m_ok = nullptr;
    Button* m_dontCall = nullptr;
    Field* m_number = nullptr;
    DataEntry* m_numberEntry = nullptr;
    IntRangeField* m_spins[4] = {}; // from hour, from minute, to hour, to minute
    Common* m_common = nullptr;
};
