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
    void stop();

    // For the tests.
    ProposalRows& rows() { return m_rows; }
    Button* button(const char* name) const;
    Field* field(const char* name) const;
    int busy() const { return m_busy; }
    const String& searchKey() const { return m_searchKey; }
    int32_t clubFlag() const { return m_clubFlag; }
    int32_t receivedTimer() const { return m_receivedTimer; }
    int32_t acceptedTimer() const { return m_acceptedTimer; }
    Button* receivedLamp() const { return m_received; }
    Button* acceptedLamp() const { return m_accepted; }
    MyDiary* diary() const { return m_diary; }
    Process* filter() const { return m_filter; }
    Process* newProposal() const { return m_newProposal; }
    CallBack* callBack() const { return m_callBack; }
    Process* clubs() const { return m_clubs; }
    PlayerCV* playerCV() const { return m_playerCV; }
    Candidate* candidate() const { return m_candidate; }
    bool searching() const { return m_searchWait.running(); }
    bool lockWaiting() const { return m_lockWait.running(); }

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
    void onMouseDown(Message*);
    void onMouseUp(Message*);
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

    void clicked();
    void openSearch(bool redo);
    void endSearch(const char* text, int kind);
    void lampOn(Button* lamp, int32_t& timer);
    void quit(const char* text);
    void requestFailed(const char* text);
    template <class K> void toSelf() {
        K m;
        sendSelf(m);
    }

    BitMap* m_picture = nullptr;
    Ground* m_ground = nullptr;
    Button* m_clubsButton = nullptr;
    Button* m_diaryButton = nullptr;
    Button* m_refresh = nullptr;
    Button* m_locker = nullptr;
    Button* m_cv = nullptr;
    Button* m_edit = nullptr;
    Button* m_proposal = nullptr;
    Button* m_up = nullptr;
    Button* m_down = nullptr;
    Button* m_received = nullptr;
    Button* m_accepted = nullptr;
    Field* m_game = nullptr;
    Field* m_proposer = nullptr;
    Field* m_time = nullptr;
    Field* m_skill = nullptr;
    Field* m_total = nullptr;
    Field* m_connectTime = nullptr;
    Field* m_serverTime = nullptr;
    DataEntry* m_totalEntry = nullptr;
    DataEntry* m_connectEntry = nullptr;
    DataEntry* m_serverEntry = nullptr;
    int32_t m_receivedTimer = 0;
    int32_t m_acceptedTimer = 0;
    ProposalRows m_rows;
    Common* m_common = nullptr;
    MyDiary* m_diary = nullptr;
    Process* m_filter = nullptr;
    Process* m_newProposal = nullptr;
    CallBack* m_callBack = nullptr;
    Process* m_clubs = nullptr;
    PlayerCV* m_playerCV = nullptr;
    Candidate* m_candidate = nullptr;
    String m_searchKey;
    int32_t m_clubFlag = 0;
    uint8_t m_busy = 0;
    bool m_quitSent = false;
    bool m_roomClosed = false; // the service closed the open room: leaving it asks for nothing
    AnswerWait m_searchWait;   // the search, until its first record or its end
    AnswerWait m_lockWait;     // a lock-in or lock-out
};
