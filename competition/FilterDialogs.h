// FilterComp and FilterMember: the two small dialogs of the competition search screen, one
// design. A group of radio buttons shows the current choice pressed; ok reports the choice to
// the owner, cancel only the end.
#pragma once
#include "screens/Dialog.h"

#include <cstdint>
#include <memory>

// What tells the two dialogs apart.
struct ChoiceDesign {
    const char* name;    // the class
    const char* picture; // the background
    struct Radio {
        const char* name;
        int16_t x, y; // each is 15 by 15
    } radios[4];
    int radioCount; // the value of radio i is i
    void (*ok)(Channel& from, Address owner, int32_t choice);
    uint16_t cancel; // the kind of the bare end message
};

class ChoiceFilter : public Dialog {
  public:
    ~ChoiceFilter() override;

    // For the tests.
    Button* button(const char* name) const;
    int8_t choice() const { return m_choice; }

  protected:
    ChoiceFilter(const ChoiceDesign& design, Address owner, int8_t choice);

  private:
    bool handle(Message* message) override;

    const ChoiceDesign& m_design;
    std::unique_ptr<Button> m_ok;
    std::unique_ptr<Button> m_cancel;
    std::unique_ptr<Button> m_radios[4];
    int8_t m_choice;
};

class FilterComp : public ChoiceFilter {
  public:
    FilterComp(Address owner, int8_t competitionType);
};

class FilterMember : public ChoiceFilter {
  public:
    FilterMember(Address owner, int8_t membershipType);
};
