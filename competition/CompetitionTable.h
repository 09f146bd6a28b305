// CompetitionTable: what the club's members and the ladder, league and knockout tables share.
// Each reads its rows from one registry table through a browser, lets the player select an
// entrant and look at his CV, and turns a challenge into a game proposal once the time dialog
// has given its start; a club has no game of its own, so its challenge asks for the game first.
#pragma once
#include "message/Messages.h"
#include "noticeboard/ListSearch.h"
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"
#include "service/record.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

class DataEntry;
class Field;
class NewGame;
class NewTime;
class PlayerCV;
class ScrollBox;

// The buttons along the foot of every table, the club's members too.
inline constexpr ButtonRow kTableContinue{
    "continue", {258, 305, 99, 22}, "bcontup", "bcontdo", "bcontbl"};
inline constexpr ButtonRow kTableChallenge{
    "challenge", {374, 305, 99, 22}, "bchalup", "bchaldo", "bchalbl"};
inline constexpr ButtonRow kTablePlayerCV{
    "playercv", {490, 305, 99, 22}, "bplacvup", "bplacvdo", "bplacvbl"};

// A challenge from the player to opponent: two players, any skill; the screen adds the game
// and the competition or club.
proposal newChallenge(const char* opponent);
// Puts the chosen start on the challenge and asks the service to create it: what vkCreate
// returns.
int createChallenge(proposal& challenge, const Mnew_time_ok& chosen);

struct TableColumn {
    const char* name;
    Rect rect;
    bool selectable;
};

// Which of the proposal's competition fields the table's name goes to.
enum TableKind : uint8_t { kClubTable, kLadderTable, kLeagueTable, kKnockoutTable };

struct TableLayout {
    const char* className;
    const char* background;
    Rect up, down, name;
    std::span<const ButtonRow> extra; // built after up and down, listed when the table says so
    std::span<const TableColumn> columns;
    TableKind kind;
    int32_t browserType;
    int32_t fid;
    const char* empty; // the owner's notice for a table without rows
    // What continue sends the owner, and what challenge and playercv send the table itself.
    uint16_t ended, challenge, playerCV;
};

class CompetitionTable : public Dialog {
  public:
    ~CompetitionTable() override;

    Button* proceed() const { return m_continue.get(); }
    Button* challengeButton() const { return m_challenge.get(); }
    Button* playerCVButton() const { return m_playerCV.get(); }
    Button* up() const { return m_up.get(); }
    Button* down() const { return m_down.get(); }
    Common& common() const { return *m_common; }
    Field* nameField() const { return m_name.get(); }
    ScrollBox* column(int index) const { return m_columns[size_t(index)].get(); }
    int busy() const { return m_create.busy() ? 1 : 0; }
    // From the open to the close of the browser, unless the search failed before.
    bool searching() const { return m_search.searching(); }
    int32_t rows() const { return m_search.rows(); }
    NewGame* gameDialog() const { return m_gameDialog.get(); }
    NewTime* timeDialog() const { return m_timeDialog.get(); }
    PlayerCV* cvPanel() const { return m_cvPanel.get(); }
    const proposal& challengeRecord() const { return m_proposal; }

  protected:
    CompetitionTable(const TableLayout& layout, Address owner, const char* name, const char* game,
                     int32_t challenge, bool extraListed = false);

    // One row of the browser's table into every column.
    virtual void fillRow(const void* record) = 0;
    // The table's own kinds; true when handled.
    virtual bool own(Message* message) = 0;

    // Line rows of every column, left to right.
    void putRow(std::initializer_list<std::string> texts);
    // The line selected in column; -1, after saying so to the owner, when there is none.
    int selected(ScrollBox* column);
    // The CV of the entrant selected in column.
    void selectedCV(ScrollBox* column);
    // The proposal for a game against opponent, then the time dialog for its start (for a
    // club, the game dialog before it).
    void startChallenge(const char* opponent);
    // Opens the browser with the filter made from the competition's name; false, after saying
    // why, when refused at once or when the name cannot stand in a filter.
    bool openBrowser(const char* name, const std::string& filter);
    void openCV(const char* nickname);
    void closeCV();
    void scroll(int option);
    void clearColumns();
    Button* extra(int index) const { return m_extra[size_t(index)].get(); }

    const TableLayout& m_layout;
    const char* m_competitionName;
    const char* m_gameName;

  private:
    bool handle(Message* message) override;
    void shown() override;
    void gameChosen(Message* message);
    void timeChosen(Message* message);
    void failed(const char* text);

    // Declared in the reverse of the order they go: the buttons, the name, the columns, then
    // the dialogs; the bar goes before the dialogs, in the destructor.
    std::unique_ptr<PlayerCV> m_cvPanel;
    std::unique_ptr<NewTime> m_timeDialog;
    std::unique_ptr<NewGame> m_gameDialog;
    std::vector<std::unique_ptr<ScrollBox>> m_columns;
    std::unique_ptr<Field> m_name;
    std::unique_ptr<DataEntry> m_nameEntry;
    std::vector<std::unique_ptr<Button>> m_extra;
    std::unique_ptr<Button> m_down;
    std::unique_ptr<Button> m_up;
    std::unique_ptr<Button> m_playerCV;
    std::unique_ptr<Button> m_challenge;
    std::unique_ptr<Button> m_continue;
    proposal m_proposal{};
    PendingRequest m_create; // the proposal's create
    ListSearch m_search;     // the table's rows
};
