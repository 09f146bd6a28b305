// CompetitionTable: what the ladder, league and knockout tables share. Each reads its rows from
// one registry table through a browser, lets the player select an entrant and look at his CV,
// and turns a challenge into a game proposal once the time dialog has given its start.
#pragma once
#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Screen.h"
#include "service/record.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class BitMap;
class DataEntry;
class Field;
class NewTime;
class Overlay;
class PlayerCV;
class ScrollBox;

struct TableColumn {
    const char* name;
    Rect rect;
    bool selectable;
};

// Which of the proposal's competition fields the table's name goes to.
enum TableKind : uint8_t { kLadderTable, kLeagueTable, kKnockoutTable };

struct TableLayout {
    const char* className;
    const char* background;
    Rect up, down, name;
    const ButtonRow* extra; // built after up and down, listed when the table says so
    int extraCount;
    const TableColumn* columns;
    int columnCount;
    TableKind kind;
    int32_t browserType;
    int32_t fid;
    const char* empty; // the owner's notice for a table without rows
};

class CompetitionTable : public Screen {
  public:
    ~CompetitionTable() override;

    void service(Message* message) override;
    void stop();

    Button* proceed() const { return m_continue; }
    Button* challengeButton() const { return m_challenge; }
    Button* playerCVButton() const { return m_playerCV; }
    Button* up() const { return m_up; }
    Button* down() const { return m_down; }
    Common& common() const { return *m_common; }
    Field* nameField() const { return m_name; }
    ScrollBox* column(int index) const { return m_columns[index]; }
    int busy() const { return m_busy; }
    NewTime* timeDialog() const { return m_timeDialog; }
    PlayerCV* cvPanel() const { return m_cvPanel; }
    const proposal& challengeRecord() const { return m_proposal; }

  protected:
    CompetitionTable(const TableLayout& layout, Address owner, const char* name, const char* game,
                     int32_t challenge, bool extraListed = false);

    // One row of the browser's table into every column.
    virtual void fillRow(const void* record) = 0;
    virtual void sendEnd() = 0;
    virtual void sendChallenge() = 0;
    virtual void sendPlayerCV() = 0;
    // The table's own kinds; true when handled.
    virtual bool own(Message* message) = 0;
    // A click on a button of the table's own beyond the common ones; true when one acted.
    virtual bool clickedOwn() { return false; }
    virtual void closed() {}
    virtual void failedSearch() {}

    // A refusal or a missing selection, to the owner.
    void refuse(const char* text);
    // Line rows of every column, left to right.
    void putRow(std::initializer_list<std::string> texts);
    static std::string decimal(int value);
    // The line selected in column; -1, after saying so to the owner, when there is none.
    int selected(ScrollBox* column);
    // The CV of the entrant selected in column.
    void selectedCV(ScrollBox* column);
    // The proposal for a game against opponent, then the time dialog for its start.
    void startChallenge(const char* opponent);
    // Opens the browser with the filter made from the competition's name; false, after saying
    // why, when refused at once or when the name cannot stand in a filter.
    bool openBrowser(const char* name, const std::string& filter);
    void openCV(const char* nickname);
    void closeCV();
    void scroll(int option);
    void clearColumns();
    Button* extra(int index) const { return m_extra[index]; }

    const TableLayout& m_layout;
    const char* m_competitionName;
    const char* m_gameName;
    int32_t m_rows = 0;

  private:
    void show();
    void clicked();
    void next(Message* message);
    void timeChosen(Message* message);
    void failed(const char* text);
    void tick();

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_continue = nullptr;
    Button* m_challenge = nullptr;
    Button* m_playerCV = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    static constexpr int kMaxExtraButtons = 2;
    Button* m_extra[kMaxExtraButtons] = {};
    Field* m_name = nullptr;
    DataEntry* m_nameEntry = nullptr;
    static constexpr int kMaxColumns = 6;
    ScrollBox* m_columns[kMaxColumns] = {};
    Common* m_common = nullptr;
    uint8_t m_busy = 0;
    NewTime* m_timeDialog = nullptr;
    PlayerCV* m_cvPanel = nullptr;
    proposal m_proposal{};
    AnswerWait m_createWait;
    AnswerWait m_searchWait;
};

// One table of the family: the messages that end it, and that it sends itself for a challenge
// and for a CV.
template <class End, class Challenge, class CV> class CompetitionTableOf : public CompetitionTable {
  protected:
    using CompetitionTable::CompetitionTable;

  private:
    void sendEnd() override {
        End end;
        sendOwner(end);
    }
    void sendChallenge() override {
        Challenge challenge;
        sendSelf(challenge);
    }
    void sendPlayerCV() override {
        CV cv{String("")};
        sendSelf(cv);
    }
};
