// The proposer dialogs: one player by nickname, anyone, or the members of one of the player's
// clubs, listed from the service's club table as the dialog is shown. FilterProposer chooses
// whose proposals the board search finds; NewProposer chooses who may take up a new proposal,
// and the number of players.
#pragma once
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"

#include <memory>

class Field;
class IntRangeField;
class ScrollBox;

class ProposerDialog : public Dialog {
  public:
    ~ProposerDialog() override;

    Button* ok() const { return m_ok.get(); }
    Button* cancel() const { return m_cancel.get(); }
    Button* up() const { return m_up.get(); }
    Button* down() const { return m_down.get(); }
    Button* anyone() const { return m_anyone.get(); }
    Field* player() const { return m_player.get(); }
    ScrollBox* clubs() const { return m_clubs.get(); }
    IntRangeField* players() const { return m_players.get(); } // null in FilterProposer

  protected:
    ProposerDialog(Address owner, bool filter);

  private:
    bool handle(Message* message) override;
    void shown() override;
    void okPressed();
    void onNext(Message* message);

    bool m_filter;
    std::unique_ptr<Button> m_ok, m_cancel, m_up, m_down, m_anyone;
    std::unique_ptr<Field> m_player;
    std::unique_ptr<ScrollBox> m_clubs;
    std::unique_ptr<IntRangeField> m_players;
    // The club list's reading, until its first row or its end; no limit: the player can go
    // on without it.
    PendingRequest m_reading{0};
};

class FilterProposer : public ProposerDialog {
  public:
    explicit FilterProposer(Address owner) : ProposerDialog(owner, true) {}
};

class NewProposer : public ProposerDialog {
  public:
    explicit NewProposer(Address owner) : ProposerDialog(owner, false) {}
};
