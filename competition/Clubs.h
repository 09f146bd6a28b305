// Clubs: the way into the competitions, laid over the noticeboard. The player picks a
// competition type and a membership filter through two small dialogs, then searches for such
// competitions (the results screen), creates a new one of the type, or goes back to the board.
#pragma once
#include "screens/Dialog.h"

#include <cstdint>
#include <memory>

class CandCList;
class DataEntry;
class Field;
class FilterComp;
class FilterMember;

class Clubs : public Dialog {
  public:
    explicit Clubs(Address owner);
    ~Clubs() override;

    // For the tests.
    Button* button(const char* name) const;
    Field* compField() const { return m_compField.get(); }
    Field* memberField() const { return m_memberField.get(); }
    int8_t competitionType() const { return m_competitionType; }
    int8_t membershipType() const { return m_membershipType; }
    FilterComp* filterComp() const { return m_filterComp.get(); }
    FilterMember* filterMember() const { return m_filterMember.get(); }
    CandCList* results() const { return m_results.get(); }
    // The form of a competition type, open or null.
    Process* form(int8_t type) const;

  private:
    bool handle(Message* message) override;
    // The search's fields must be set; true, after saying which is not, when one is empty.
    bool missing(bool membershipToo);
    void openForm();

    // Declared in the reverse of the order they go: the dialogs, then the widgets. One dialog
    // at most is up at a time, over this screen.
    std::unique_ptr<Button> m_search;
    std::unique_ptr<Button> m_new;
    std::unique_ptr<Button> m_notice;
    std::unique_ptr<Button> m_comp;
    std::unique_ptr<Button> m_member;
    std::unique_ptr<Field> m_memberField;
    std::unique_ptr<Field> m_compField;
    std::unique_ptr<DataEntry> m_memberEntry;
    std::unique_ptr<DataEntry> m_compEntry;
    int8_t m_competitionType = 0;
    int8_t m_membershipType = 0;
    std::unique_ptr<Process> m_forms[4]; // NewClub, NewLadder, NewLeague, NewKnockout
    std::unique_ptr<CandCList> m_results;
    std::unique_ptr<FilterMember> m_filterMember;
    std::unique_ptr<FilterComp> m_filterComp;
};

// The board's way to this screen.
Process* openClubs(Address owner);
