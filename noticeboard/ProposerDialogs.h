// The proposer dialogs: one player by nickname, anyone, or the members of one of the player's
// clubs, listed from the service's club table as the dialog is shown. FilterProposer chooses
// whose proposals the board search finds; NewProposer chooses who may take up a new proposal,
// and the number of players.
#pragma once
#include "screens/Dialog.h"

class Field;
class IntRangeField;
class ScrollBox;

class ProposerDialog : public Dialog {
  public:
    ~ProposerDialog() override;

    Button* ok() const { return m_ok; }
    Button* cancel() const { return m_cancel; }
    Button* up() const { return m_up; }
    Button* down() const { return m_down; }
    Button* anyone() const { return m_anyone; }
    Field* player() const { return m_player; }
    ScrollBox* clubs() const { return m_clubs; }
    IntRangeField* players() const { return m_players; } // null in FilterProposer

  protected:
    ProposerDialog(Address owner, bool filter);

  private:
    bool handle(Message* message) override;
    void shown() override;
    void clicked() override;
    void okPressed();
    void onNext(Message* message);

    bool m_filter;
    Button* m_ok = nullptr;
    Button* m_cancel = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    Button* m_anyone = nullptr;
    Field* m_player = nullptr;
    ScrollBox* m_clubs = nullptr;
    IntRangeField* m_players = nullptr;
};

class FilterProposer : public ProposerDialog {
  public:
    explicit FilterProposer(Address owner) : ProposerDialog(owner, true) {}
};

class NewProposer : public ProposerDialog {
  public:
    explicit NewProposer(Address owner) : ProposerDialog(owner, false) {}
};
