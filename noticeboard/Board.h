// Board: the noticeboard. The full-screen list of game proposals found by a search through the
// proposal browser, with the controls that act on them: lock into a proposal's room (which
// opens the candidate screen), look at a proposer's CV, open the diary, the filter, the new
// proposal and the competition screens, and leave through the call-back dialog. Two lamps
// light for 180 seconds when an offer arrives or the player is selected; two clocks show the
// time connected and the service's time of day.
//
// The filter, new-proposal and competition screens are built elsewhere, through boardScreens;
// a null entry means this build has none, and its button then does nothing but say so in the
// log.
#pragma once
#include "base/String.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Screen.h"

#include <memory>

class BitMap;
class Button;
class CallBack;
class Candidate;
class DataEntry;
class Field;
class Ground;
class MyDiary;
class PlayerCV;

struct BoardScreens {
    Process* (*filter)(Address owner, const char* game, const char* proposer, const char* time,
                       const char* skill, int32_t clubFlag) = nullptr;
    Process* (*newProposal)(Address owner) = nullptr;
    Process* (*clubs)(Address owner) = nullptr;
};
extern BoardScreens boardScreens;

// How long a lamp stays lit after the last offer or selection.
constexpr int32_t kLampSeconds = 180;

class Board : public Screen {
  public:
    explicit Board(Address owner);
    ~Board() override;

    void service(Message* message) override;

    // For the tests.
    ProposalRows& rows() { return m_list.rows; }
    Button* button(const char* name) const;
    Field* field(const char* name) const;
    int busy() const { return m_list.busy(); }
    const String& searchKey() const { return m_list.key; }
    int32_t clubFlag() const { return m_clubFlag; }
    int32_t receivedTimer() const { return m_receivedTimer; }
    int32_t acceptedTimer() const { return m_acceptedTimer; }
    Button* receivedLamp() const { return m_received.get(); }
    Button* acceptedLamp() const { return m_accepted.get(); }
    MyDiary* diary() const { return m_diary.get(); }
    Process* filter() const { return m_filter.get(); }
    Process* newProposal() const { return m_newProposal.get(); }
    CallBack* callBack() const { return m_callBack.get(); }
    Process* clubs() const { return m_clubs.get(); }
    PlayerCV* playerCV() const { return m_playerCV.get(); }
    Candidate* candidate() const { return m_candidate.get(); }
    bool lockWaiting() const { return m_list.lockWaiting(); }

  private:
    struct Route {
        uint16_t kind;
        void (Board::*handle)(Message*);
    };
    static const Route kRoutes[];

    void onShow(Message*);
    void onRedoSearch(Message*);
    void onOpen(Message*);
    void onNext(Message*);
    void onClose(Message*);
    void onOffer(Message*);
    void onSelect(Message*);
    void onLockin(Message*);
    void onLockout(Message*);
    void onTime(Message*);
    void onError(Message*);
    void onGrey(Message*);
    void onPanel(Message*);
    // A press or a release, left alone while the list waits on the service.
    void onClick(Message*);
    void onMyDiary(Message*);
    void onDiaryNotice(Message*);
    void onEdit(Message*);
    void onFilterCancel(Message*);
    void onFilterSearch(Message*);
    void onProposal(Message*);
    void onProposalCancel(Message*);
    void onClubs(Message*);
    void onClubsNotice(Message*);
    void onCallBack(Message*);
    void onCallBackCancel(Message*);
    void onCallBackEnd(Message*);
    void onPlayerCVOk(Message*);
    void onCandidateNotice(Message*);

    void lampOn(Button* lamp, int32_t& timer);
    // Covers the board while a game has the screen, and draws it again once it is back.
    void followScreen();
    void quit(const char* text);

    // Declared in the reverse of the order they go: the trace wants the bar first, then the
    // child screens; the list goes last, closing its browser once the rooms have gone.
    ProposalList m_list;
    std::unique_ptr<BitMap> m_picture;
    std::unique_ptr<Ground> m_ground;
    std::unique_ptr<Button> m_clubsButton;
    std::unique_ptr<Button> m_diaryButton;
    std::unique_ptr<Button> m_refresh;
    std::unique_ptr<Button> m_locker;
    std::unique_ptr<Button> m_cv;
    std::unique_ptr<Button> m_edit;
    std::unique_ptr<Button> m_proposal;
    std::unique_ptr<Button> m_up;
    std::unique_ptr<Button> m_down;
    std::unique_ptr<Button> m_received;
    std::unique_ptr<Button> m_accepted;
    std::unique_ptr<Field> m_game;
    std::unique_ptr<Field> m_proposer;
    std::unique_ptr<Field> m_time;
    std::unique_ptr<Field> m_skill;
    std::unique_ptr<Field> m_total;
    std::unique_ptr<Field> m_connectTime;
    std::unique_ptr<Field> m_serverTime;
    std::unique_ptr<DataEntry> m_totalEntry;
    std::unique_ptr<DataEntry> m_connectEntry;
    std::unique_ptr<DataEntry> m_serverEntry;
    int32_t m_receivedTimer = 0;
    int32_t m_acceptedTimer = 0;
    std::unique_ptr<Candidate> m_candidate;
    std::unique_ptr<PlayerCV> m_playerCV;
    std::unique_ptr<Process> m_clubs;
    std::unique_ptr<CallBack> m_callBack;
    std::unique_ptr<Process> m_newProposal;
    std::unique_ptr<Process> m_filter;
    std::unique_ptr<MyDiary> m_diary;
    std::unique_ptr<Common> m_common;
    int32_t m_clubFlag = 0;
    bool m_quitSent = false;
};
