// MyDiary: the proposals of the player's own diary, shown as the board shows its rows, over
// the board's lower part. From here the player refreshes the list, enters a proposal's room,
// looks at a proposer's CV, edits his own details, and returns to the board.
#pragma once
#include "base/String.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Dialog.h"

#include <memory>

class Candidate;
class Field;
class PlayerCV;

class MyDiary : public Dialog {
  public:
    explicit MyDiary(Address owner);
    ~MyDiary() override;

    ProposalRows& rows() { return m_list.rows; }
    Button* button(const char* name) const;
    Field* total() const { return m_total.get(); }
    int busy() const { return m_list.busy(); }
    const String& searchKey() const { return m_list.key; }
    Process* registration() const { return m_register.get(); }
    PlayerCV* playerCV() const { return m_playerCV.get(); }
    Candidate* candidate() const { return m_candidate.get(); }

  private:
    bool handle(Message* message) override;
    void shown() override;

    // Declared in the reverse of the order they go: the child screens, the widgets, then the
    // list, closing its browser once the rooms have gone.
    ProposalList m_list;
    std::unique_ptr<Button> m_cv;
    std::unique_ptr<Button> m_redo;
    std::unique_ptr<Button> m_locker;
    std::unique_ptr<Button> m_notice;
    std::unique_ptr<Button> m_details;
    std::unique_ptr<Button> m_up;
    std::unique_ptr<Button> m_down;
    std::unique_ptr<Field> m_total;
    std::unique_ptr<Candidate> m_candidate;
    std::unique_ptr<PlayerCV> m_playerCV;
    std::unique_ptr<Process> m_register;
};
