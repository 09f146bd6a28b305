// CandCList: the competitions of one type that the player belongs to, or does not, found by a
// search of the registry. On the selected line the player joins or leaves, looks at the
// competition's details, or opens its members, table or draw; a club with a password asks
// for it first.
//
// Line i of the list and entry i of each array kept beside it describe the same competition,
// also when a join or leave removes a line while the search is still filling the list.
#pragma once
#include "base/String.h"
#include "noticeboard/ListSearch.h"
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"

#include <array>
#include <cstdint>
#include <memory>

class GetPassword;
class ScrollBox;

class CandCList : public Dialog {
  public:
    CandCList(Address owner, int8_t competitionType, int8_t membershipType);
    ~CandCList() override;

    // For the tests.
    Button* button(const char* name) const;
    ScrollBox* names() const { return m_names.get(); }
    // 1-4 a join, 5-8 a leave of a club, ladder, league, knockout on its way; else 0.
    uint8_t pending() const { return m_request.busy() ? uint8_t(m_request.id()) : 0; }
    int32_t resultCount() const { return m_search.rows(); }
    int32_t actionLine() const { return m_actionLine; }
    const StringArray& creators() const { return m_creators; }
    const StringArray& games() const { return m_games; }
    const StringArray& passwords() const { return m_passwords; }
    const StringArray& challengeDistances() const { return m_challengeDistances; }
    const StringArray& divisionCounts() const { return m_divisionCounts; }
    GetPassword* passwordDialog() const { return m_password.get(); }
    // The members, table or draw screen open for the competition type, or null.
    Process* table() const { return m_tableScreen.get(); }
    // The details form open for the competition type, or null.
    Process* form() const { return m_formScreen.get(); }
    bool searching() const { return m_search.searching(); }

  private:
    struct Route {
        uint16_t kind;
        void (CandCList::*handle)(Message*);
    };
    static const Route kRoutes[];

    bool handle(Message* message) override;
    void shown() override;
    void onSearch(Message*);
    void onCreate(Message*);
    void onDelete(Message*);
    void onError(Message*);
    void onTime(Message*);
    void onMouse(Message*);
    void onJoin(Message*);
    void onLeave(Message*);
    void onDetails(Message*);
    void onTable(Message*);
    void onPasswordCancel(Message*);
    void onTableEnd(Message*);
    void onFormEnd(Message*);

    void joinPressed();
    void act(bool join);
    void complete();
    void take(const void* record);
    void clearRows();
    // The lists of a line's other texts, beside its name.
    std::array<StringArray*, 5> rowArrays() {
        return {&m_creators, &m_games, &m_passwords, &m_challengeDistances, &m_divisionCounts};
    }
    void requestFailed(const char* text);
    // The selected line, or -1 after the no-selection text went to the owner.
    int selectedLine();

    int8_t m_competitionType;
    int8_t m_membershipType;
    std::unique_ptr<Button> m_continue;
    std::unique_ptr<Button> m_join;
    std::unique_ptr<Button> m_leave;
    std::unique_ptr<Button> m_members;
    std::unique_ptr<Button> m_table;
    std::unique_ptr<Button> m_draw;
    std::unique_ptr<Button> m_details;
    std::unique_ptr<Button> m_up;
    std::unique_ptr<Button> m_down;
    std::unique_ptr<ScrollBox> m_names;
    StringArray m_creators;
    StringArray m_games;
    StringArray m_passwords;
    StringArray m_challengeDistances;
    StringArray m_divisionCounts;
    // The children go in the destructor, before this screen gives up its own search.
    // Of the list's one kind: a ClubMembers, LadderTable, LeagueTable or KnockoutDraw, and a
    // NewClub, NewLadder, NewLeague or NewKnockout.
    std::unique_ptr<Process> m_tableScreen;
    std::unique_ptr<Process> m_formScreen;
    std::unique_ptr<GetPassword> m_password;
    int32_t m_actionLine = 0; // the line the outstanding join or leave acts on
    ListSearch m_search;      // of the competitions of the type, on the type's fid
    PendingRequest m_request; // the join or leave, by its pending code
};
