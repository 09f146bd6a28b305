// The game dialogs: one of the games installed here, from the configuration's game list, in a
// list with up and down arrows. FilterGame chooses the board search's game and offers an
// all-games toggle besides; NewGame chooses the game of a new proposal or a challenge.
#pragma once
#include "screens/Dialog.h"

#include <memory>

class ScrollBox;

class GameDialog : public Dialog {
  public:
    ~GameDialog() override;

    // Sets the list's lines in place from the game list; the number of games.
    int populate();

    Button* ok() const { return m_ok.get(); }
    Button* cancel() const { return m_cancel.get(); }
    Button* up() const { return m_up.get(); }
    Button* down() const { return m_down.get(); }
    Button* allGames() const { return m_all.get(); } // null in NewGame
    ScrollBox* list() const { return m_list.get(); }

  protected:
    GameDialog(Address owner, bool filter);

  private:
    void shown() override;
    void okPressed();

    bool m_filter;
    std::unique_ptr<Button> m_ok, m_cancel, m_up, m_down;
    std::unique_ptr<Button> m_all;
    std::unique_ptr<ScrollBox> m_list;
};

class FilterGame : public GameDialog {
  public:
    explicit FilterGame(Address owner) : GameDialog(owner, true) {}
};

class NewGame : public GameDialog {
  public:
    explicit NewGame(Address owner) : GameDialog(owner, false) {}
};
