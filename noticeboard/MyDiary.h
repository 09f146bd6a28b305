// MyDiary: the proposals of the player's own diary, shown as the board shows its rows, over
// the board's lower part. From here the player refreshes the list, enters a proposal's room,
// looks at a proposer's CV, edits his own details, and returns to the board.
#pragma once
#include "base/String.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Screen.h"

class BitMap;
class Candidate;
class Field;
class Overlay;
class PlayerCV;

class MyDiary : public Screen {
  public:
    explicit MyDiary(Address owner);
    ~MyDiary() override;

    void service(Message* message) override;
    void stop();

    ProposalRows& rows() { return m_rows; }
    Button* button(const char* name) const;
    Field* total() const { return m_total; }
    int busy() const { return m_busy; }
    const String& searchKey() const { return m_searchKey; }
    Process* registration() const { return m_register; }
    PlayerCV* playerCV() const { return m_playerCV; }
    Candidate* candidate() const { return m_candidate; }

  private:
    void show();
    void openSearch(bool redo);
    void endSearch(const char* text, int kind);
    void next(Message* message);
    void lockedIn();
    void clicked();
    void requestFailed(const char* text);
    void tick();

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_cv = nullptr;
    Button* m_redo = nullptr;
    Button* m_locker = nullptr;
    Button* m_notice = nullptr;
    Button* m_details = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    Field* m_total = nullptr;
    ProposalRows m_rows;
    Common* m_common = nullptr;
    Process* m_register = nullptr;
    PlayerCV* m_playerCV = nullptr;
    Candidate* m_candidate = nullptr;
    String m_searchKey;
    uint8_t m_busy = 0;
    bool m_roomClosed = false; // the service closed the open room: leaving it asks for nothing
    AnswerWait m_searchWait;
    AnswerWait m_lockWait;
};
