// PlayerCV: another player's nickname and CV, fetched from the registry when the panel is
// shown, with one ok button. Every screen that lists players opens it for the selected one.
#pragma once
#include "base/String.h"
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"

#include <memory>

class DataEntry;
class Field;
class TextBox;

class PlayerCV : public Dialog {
  public:
    PlayerCV(Address owner, const char* nickname);
    ~PlayerCV() override;

    Button* ok() const { return m_ok.get(); }
    Field* nickname() const { return m_name.get(); }
    TextBox* cv() const { return m_cv.get(); }

  private:
    bool handle(Message* message) override;
    void shown() override;
    void found(Message* message);

    std::unique_ptr<Button> m_ok;
    std::unique_ptr<Field> m_name;
    std::unique_ptr<TextBox> m_cv;
    // Both shown, never typed into.
    std::unique_ptr<DataEntry> m_nameEntry, m_cvEntry;
    String m_nickname;
    // The find, until its answer; the panel has no time limit.
    PendingRequest m_find{0};
};
