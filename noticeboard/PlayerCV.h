// PlayerCV: another player's nickname and CV, fetched from the registry when the panel is
// shown, with one ok button. Every screen that lists players opens it for the selected one.
#pragma once
#include "base/String.h"
#include "screens/Screen.h"

class BitMap;
class DataEntry;
class Field;
class Overlay;
class TextBox;

class PlayerCV : public Screen {
  public:
    PlayerCV(Address owner, const char* nickname);
    ~PlayerCV() override;

    void service(Message* message) override;
    void stop();

    Button* ok() const { return m_ok; }
    Field* nickname() const { return m_name; }
    TextBox* cv() const { return m_cv; }

  private:
    void show();
    void found(Message* message);

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_ok = nullptr;
    Field* m_name = nullptr;
    TextBox* m_cv = nullptr;
    DataEntry* m_nameEntry = nullptr;
    DataEntry* m_cvEntry = nullptr;
    String m_nickname;
};
