// Transfer: the small dialog that counts the bytes of a download as its pieces pass through it
// on their way to the screen that writes the file. It is never left up for good: an error
// answer, the line lost or a minute without a piece ends the download as failed, and the
// owner then takes the dialog down.
#pragma once
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"

#include <cstdint>
#include <ctime>
#include <memory>

class Download;
class Field;

class Transfer : public Dialog {
  public:
    // download, when given, says which pieces belong to the file this dialog counts.
    explicit Transfer(Address owner, const Download* download = nullptr);
    ~Transfer() override;

    int32_t bytes() const { return m_bytes; }
    Field* note() const { return m_note.get(); }

  private:
    bool handle(Message* message) override;
    // Tells the owner the download has failed, once.
    void failed(const char* reason);

    const Download* m_download; // not owned: the download owns the dialog
    std::unique_ptr<Field> m_note;
    int32_t m_bytes = 0;
    // The next piece, waited for until the download fails; the clock's seconds between the
    // ticks that reach the dialog count towards its minute, however often they come.
    PendingRequest m_piece;
    std::time_t m_counted = 0; // the clock up to which m_piece has been told
};
