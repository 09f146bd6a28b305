// NewProposal: puts a game proposal on the board. The game, who may take it up, the skill range
// and the time are each chosen in a small dialog of their own; create builds the proposal and
// asks the service to create it, and the answer goes to the board.
#pragma once
#include "base/String.h"
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"

#include <memory>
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

    Button* cancel() const { return m_cancel.get(); }
    Button* create() const { return m_create.get(); }
    // 0 game, 1 proposer, 2 time, 3 skill.
    Button* choice(int i) const { return m_choices[i].get(); }
    Field* field(int i) const { return m_fields[i].get(); }
    Process* dialog(int i) const;
    int busy() const { return m_creating.busy() ? 1 : 0; }
    const String& chosenClub() const { return m_chosenClub; }
    const String& chosenOpponent() const { return m_chosenOpponent; }
    int32_t chosenNumber() const { return m_chosenNumber; }

  private:
    bool handle(Message* message) override;
    void createClicked();
    void createPressed();
    void onProposer(Message* message);
    void failed(const char* text);

    // An open dialog goes after the widgets: declared in the reverse of that order.
    std::unique_ptr<NewTime> m_timeDialog;
    std::unique_ptr<NewSkill> m_skillDialog;
    std::unique_ptr<NewProposer> m_proposerDialog;
    std::unique_ptr<NewGame> m_gameDialog;
    std::unique_ptr<Button> m_cancel, m_create;
    std::unique_ptr<Button> m_choices[4];
    std::unique_ptr<Field> m_fields[4];
    // What the dialogs chose, whole: a field shows only as much as it has room for.
    std::string m_game;
    std::string m_time = "NOW";
    String m_chosenClub;
    String m_chosenOpponent;
    int32_t m_chosenNumber = 0;
    PendingRequest m_creating; // the create, until the service answers
    mutable std::string m_refusal;
};
