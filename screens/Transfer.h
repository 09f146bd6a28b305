// Transfer: the small dialog that counts the bytes of a download as its pieces pass through it
// on their way to the screen that writes the file. It is never left up for good: an error
// answer, the line lost or a minute without a piece ends the download as failed, and the
// owner then takes the dialog down.
#pragma once
#include "screens/Screen.h"

#include <cstdint>
#include <ctime>

class BitMap;
class Field;
class Overlay;

class Transfer : public Screen {
  public:
    explicit Transfer(Address owner);
    ~Transfer() override;

    void service(Message* message) override;
    void stop();

    int32_t bytes() const { return m_bytes; }
    Field* note() const { return m_note; }

  private:
    // Tells the owner the download has failed, once.
    void failed(const char* reason);

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Field* m_note = nullptr;
    int32_t m_bytes = 0;
    std::time_t m_lastPiece = 0;
    bool m_failed = false;
};
