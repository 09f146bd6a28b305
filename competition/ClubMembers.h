// ClubMembers: the members of one club. The player looks at a member's CV or, in a club he
// belongs to, challenges a member: a club has no game of its own, so the challenge asks for the
// game and then for the time before the proposal goes to the registry.
#pragma once
#include "screens/Dialog.h"
#include "noticeboard/ProposalRows.h"
#include "service/record.h"

#include <cstdint>

class DataEntry;
class Field;
class NewGame;
class NewTime;
class PlayerCV;
class ScrollBox;

class ClubMembers : public Dialog {
  public:
    // name belongs to the creator, which outlives the screen.
    ClubMembers(Address owner, const char* name, int32_t challenge);
    ~ClubMembers() override;

    // For the tests.
    Button* button(const char* name) const;
    Field* nameField() const { return m_name; }
    ScrollBox* members() const { return m_member; }
    uint8_t busy() const { return m_busy; }
    int32_t rows() const { return m_rows; }
    const proposal& challenge() const { return m_proposal; }
    NewGame* gameDialog() const { return m_gameDialog; }
    NewTime* timeDialog() const { return m_timeDialog; }
    PlayerCV* cvPanel() const { return m_cvPanel; }

  private:
    bool handle(Message* message) override;
    void shown() override;
    void clicked() override;
    void next(Message* message);
    void challenge();
    void playerCV();
    void timeChosen(Message* message);
    void searchFailed(const char* text, int kind);
    void createFailed(const char* text);

    const char* m_competitionName;
    Button* m_continue = nullptr;
    Button* m_challenge = nullptr;
    Button* m_playercv = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    Field* m_name = nullptr;
    DataEntry* m_nameEntry = nullptr;
    ScrollBox* m_member = nullptr;
    uint8_t m_busy = 0; // 1 while the proposal's create is on its way
    NewGame* m_gameDialog = nullptr;
    NewTime* m_timeDialog = nullptr;
    PlayerCV* m_cvPanel = nullptr;
    int32_t m_rows = 0; // rows filled since the browser opened
    proposal m_proposal{};
    AnswerWait m_searchWait; // the open, or the next row asked for
    AnswerWait m_createWait; // the proposal's create
};
