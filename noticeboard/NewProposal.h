// NewProposal: puts a game proposal on the board. The game, who may take it up, the skill range
// and the time are each chosen in a small dialog of their own; create builds the proposal and
// asks the service to create it, and the answer goes to the board.
#pragma once
#include "base/String.h"
#include "screens/Dialog.h"
#include "noticeboard/ProposalRows.h"

#include <string>

class Field;
class NewGame;
class NewProposer;
class NewSkill;
class NewTime;
struct proposal;

class NewProposal : public Dialog {
  public:
    explicit NewProposal(Address owner);
    ~NewProposal() override;

    // The record create sends, from the fields and the proposer choice: null and the record
    // filled, or the text that refuses it and the error display's kind for it.
    const char* record(proposal& out, int& kind) const;

    Button* cancel() const { return m_cancel; }
    Button* create() const { return m_create; }
    // 0 game, 1 proposer, 2 time, 3 skill.
    Button* choice(int i) const { return m_choices[i]; }
    Field* field(int i) const { return m_fields[i]; }
    Process* dialog(int i) const;
    int busy() const { return m_busy; }
    const String& chosenClub() const { return m_chosenClub; }
    const String& chosenOpponent() const { return m_chosenOpponent; }
    int32_t chosenNumber() const { return m_chosenNumber; }

  private:
    bool handle(Message* message) override;
    void clicked() override;
    void createPressed();
    void onProposer(Message* message);
    void failed(const char* text);
    void answered();

    Button* m_cancel = nullptr;
    Button* m_create = nullptr;
    Button* m_choices[4] = {};
    Field* m_fields[4] = {};
    NewGame* m_gameDialog = nullptr;
    NewProposer* m_proposerDialog = nullptr;
    NewSkill* m_skillDialog = nullptr;
    NewTime* m_timeDialog = nullptr;
    // What the dialogs chose, whole: a field shows only as much as it has room for.
    std::string m_game;
    std::string m_time = "NOW";
    String m_chosenClub;
    String m_chosenOpponent;
    int32_t m_chosenNumber = 0;
    uint8_t m_busy = 0;
    AnswerWait m_wait; // the create, until the service answers
    mutable std::string m_refusal;
};
