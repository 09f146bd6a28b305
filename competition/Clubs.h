// Clubs: the way into the competitions, laid over the noticeboard. The player picks a
// competition type and a membership filter through two small dialogs, then searches for such
// competitions (the results screen), creates a new one of the type, or goes back to the board.
#pragma once
#include "screens/Dialog.h"

#include <cstdint>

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
    Field* compField() const { return m_compField; }
    Field* memberField() const { return m_memberField; }
    int8_t competitionType() const { return m_competitionType; }
    int8_t membershipType() const { return m_membershipType; }
    FilterComp* filterComp() const { return m_filterComp; }
    FilterMember* filterMember() const { return m_filterMember; }
    CandCList* results() const { return m_results; }
    // The form of a competition type, open or null.
    Process* form(int8_t type) const;

  private:
    bool handle(Message* message) override;
    void clicked() override;
    void openForm();
    // Deletes the child in slot and empties it.
    template <class T> void close(T*& slot) {
        delete slot;
        slot = nullptr;
    }

    Button* m_search = nullptr;
    Button* m_new = nullptr;
    Button* m_notice = nullptr;
    Button* m_comp = nullptr;
    Button* m_member = nullptr;
    Field* m_compField = nullptr;
    Field* m_memberField = nullptr;
    DataEntry* m_compEntry = nullptr;
    DataEntry* m_memberEntry = nullptr;
    int8_t m_competitionType = 0;
    int8_t m_membershipType = 0;
    FilterComp* m_filterComp = nullptr;
    FilterMember* m_filterMember = nullptr;
    CandCList* m_results = nullptr;
    Process* m_forms[4] = {}; // NewClub, NewLadder, NewLeague, NewKnockout
};

// The board's way to this screen.
Process* openClubs(Address owner);
