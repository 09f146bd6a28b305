// ParamBox: the choice of one game parameter's value among those the registry lists for that
// parameter of that game; answers its owner with the value or a cancel. Up and down scroll
// the values, so a list longer than its window can be read to its end.
#pragma once
#include "base/String.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Screen.h"

class BitMap;
class Field;
class Overlay;
class ScrollBox;

class ParamBox : public Screen {
  public:
    ParamBox(Address owner, const char* game, const char* parameter);
    ~ParamBox() override;

    void service(Message* message) override;
    void stop();

    Button* button(const char* name) const;
    Field* parameter() const { return m_parameter; }
    ScrollBox* values() const { return m_values; }

  private:
    void show();
    void next(Message* message);
    void clicked();
    void failed(const char* text);

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_ok = nullptr;
    Button* m_cancel = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    Field* m_parameter = nullptr;
    ScrollBox* m_values = nullptr;
    Common* m_common = nullptr;
    String m_game;
    String m_name;
    AnswerWait m_wait;
};
