// ParamBox: the choice of one game parameter's value among those the registry lists for that
// parameter of that game; answers its owner with the value or a cancel. Up and down scroll
// the values, so a list longer than its window can be read to its end.
#pragma once
#include "base/String.h"
#include "noticeboard/ListSearch.h"
#include "screens/Dialog.h"

#include <memory>

class Field;
class ScrollBox;

class ParamBox : public Dialog {
  public:
    ParamBox(Address owner, const char* game, const char* parameter);
    ~ParamBox() override;

    Button* button(const char* name) const;
    Field* parameter() const { return m_parameter.get(); }
    ScrollBox* values() const { return m_values.get(); }

  private:
    bool handle(Message* message) override;
    void shown() override;
    void okPressed();

    std::unique_ptr<Button> m_ok, m_cancel, m_up, m_down;
    std::unique_ptr<Field> m_parameter;
    std::unique_ptr<ScrollBox> m_values;
    String m_game;
    String m_name;
    ListSearch m_search; // the parameter's values
};
