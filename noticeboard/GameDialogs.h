// The game dialogs: one of the games installed here, from the configuration's game list, in a
// list with up and down arrows. FilterGame chooses the board search's game and offers an
// all-games toggle besides; NewGame chooses the game of a new proposal or a challenge.
#pragma once
#include "screens/Dialog.h"

class ScrollBox;

class GameDialog : public Dialog {
  public:
    ~GameDialog() override;

    // Sets the list's lines in place from the game list; the number of games.
    int populate();

    Button* ok() const { return m_ok; }
    Button* cancel() const { return m_cancel; }
    Button* up() const { return m_up; }
    Button* down() const { return m_down; }
    Button* allGames() const { return m_all; } // null in NewGame
    ScrollBox* list() const { return m_list; }

  protected:
    GameDialog(Address owner, bool filter);

  private:
    void shown() override;
    void clicked() override;
    void okPressed();

    bool m_filter;
    Button* m_ok = nullptr;
    Button* m_cancel = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    Button* m_all = nullptr;
    ScrollBox* m_list = nullptr;
};

class FilterGame : public GameDialog {
  public:
    explicit FilterGame(Address owner) : GameDialog(owner, true) {}
};

class NewGame : public GameDialog {
  public:
    explicit NewGame(Address owner) : GameDialog(owner, false) {}
};
