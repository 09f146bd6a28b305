// ClubMembers: the members of one club. The player looks at a member's CV or, in a club he
// belongs to, challenges a member: a club has no game of its own, so the challenge asks for the
// game and then for the time before the proposal goes to the registry.
#pragma once
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"
#include "service/record.h"

#include <cstdint>
#include <memory>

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
    Field* nameField() const { return m_name.get(); }
    ScrollBox* members() const { return m_member.get(); }
    uint8_t busy() const { return m_create.busy() ? 1 : 0; }
    int32_t rows() const { return m_rows; }
    const proposal& challenge() const { return m_proposal; }
    NewGame* gameDialog() const { return m_gameDialog.get(); }
    NewTime* timeDialog() const { return m_timeDialog.get(); }
    PlayerCV* cvPanel() const { return m_cvPanel.get(); }

  private:
    bool handle(Message* message) override;
    void shown() override;
    void next(Message* message);
    void challenge();
    void playerCV();
    void timeChosen(Message* message);
    void searchFailed(const char* text, int kind);
    void createFailed(const char* text);

    const char* m_competitionName;
    // Declared in the reverse of the order they go: the dialogs, then the widgets.
    std::unique_ptr<ScrollBox> m_member;
    std::unique_ptr<Field> m_name;
    std::unique_ptr<DataEntry> m_nameEntry;
    std::unique_ptr<Button> m_down;
    std::unique_ptr<Button> m_up;
    std::unique_ptr<Button> m_playercv;
    std::unique_ptr<Button> m_challenge;
    std::unique_ptr<Button> m_continue;
    std::unique_ptr<PlayerCV> m_cvPanel;
    std::unique_ptr<NewGame> m_gameDialog;
    std::unique_ptr<NewTime> m_timeDialog;
    int32_t m_rows = 0;           // rows filled since the browser opened
    bool m_searchRefused = false; // the service's error ended it: no nothing-found text too
    proposal m_proposal{};
    // The open shows the wait cursor until its first answer; the rows after it arrive while
    // the player can already scroll and select, so each one asked for leaves the cursor alone.
    PendingRequest m_open;
    PendingRequest m_row{kAnswerSeconds, PendingRequest::Cursor::Unchanged};
    PendingRequest m_create; // the proposal's create
};
