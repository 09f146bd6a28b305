// Candidate: the room of one proposal, as a dialog over the board or the diary that opened
// it once the service locked the player in. It shows the proposal, the people in the room
// and those who offered with their status, the game's parameters and a chat. The proposer
// accepts or rejects candidates, sets parameters, starts or withdraws the game; a candidate
// offers, withdraws his offer, or joins at once for games of kind 'A' and 'M'. When the
// service says play, the game is launched; after it only the buttons that still make sense
// stay up.
//
// Each action first writes a registry record; the registry's answer sends the room request
// that goes with it. While one is outstanding, `pending` names it and clicks are ignored.
#pragma once
#include "base/String.h"
#include "noticeboard/ProposalRows.h"
#include "screens/Screen.h"

class BitMap;
class DataEntry;
class Field;
class ListBox;
class Overlay;
class ParamBox;
class PlayerCV;
class ScrollBox;

// The name of a proposal or offer status letter.
const char* proposalStatusName(char letter);

enum CandidatePending : uint8_t {
    kPendingNone = 0,
    kPendingOffer = 1,
    kPendingRetract = 2,
    kPendingCancel = 3,
    kPendingChat = 5,
    kPendingAccept = 6,
    kPendingReject = 7,
    kPendingParameter = 8,
};

class Candidate : public Screen {
  public:
    Candidate(Address owner, int32_t proposalId, const char* game, const char* proposer,
              const char* time, const char* skill, int32_t ownProposal, const char* gameKind);
    ~Candidate() override;

    void service(Message* message) override;
    void stop();

    // For the tests.
    Button* button(const char* name) const;
    Field* field(const char* name) const;
    ScrollBox* list(const char* name) const;
    ListBox* chatNames() const { return m_names; }
    ListBox* chatMessages() const { return m_messages; }
    int pending() const { return m_pending; }
    char gameKind() const { return m_kind; }
    int32_t proposalId() const { return m_proposalId; }
    Overlay* blackout() const { return m_blackout; }
    PlayerCV* playerCV() const { return m_playerCV; }
    ParamBox* paramBox() const { return m_paramBox; }
    bool listed(const Button* b) const;
    // The service closed the room (its lock-out came while the screen was open).
    bool closed() const { return m_closed; }

  private:
    struct Route {
        uint16_t kind;
        void (Candidate::*handle)(Message*);
    };
    static const Route kRoutes[];

    void onShow(Message*);
    void onOpen(Message*);
    void onNext(Message*);
    void onClose(Message*);
    void onArrived(Message*);
    void onLeft(Message*);
    void onOffer(Message*);
    void onSelect(Message*);
    void onDeselect(Message*);
    void onAccept(Message*);
    void onReject(Message*);
    void onRetraction(Message*);
    void onRetract(Message*);
    void onCreate(Message*);
    void onUpdate(Message*);
    void onDelete(Message*);
    void onSetParam(Message*);
    void onCancel(Message*);
    void onWithdrawn(Message*);
    void onLockout(Message*);
    void onStart(Message*);
    void onPlay(Message*);
    void onEndPlay(Message*);
    void onMessage(Message*);
    void onError(Message*);
    void onPanel(Message*);
    void onGrey(Message*);
    void onRestore(Message*);
    void onMouseDown(Message*);
    void onMouseUp(Message*);
    void onKey(Message*);
    void onJoin(Message*);
    void onParamOk(Message*);
    void onParamCancel(Message*);
    void onPlayerCVOk(Message*);
    void onTime(Message*);

    void clicked();
    // The row of a nickname in the three people lists, -1 when none.
    int rowOf(const char* nickname) const;
    void setRow(const char* nickname, const char* status, const char* line, bool keepLine);
    void addRecord(int32_t fid, int32_t handle);
    // Sends a registry request and marks it pending; a refusal at once clears it again.
    void request(uint8_t code, int result);
    void roomRequest(int result);
    void failed(const char* text);
    void offerStatus(char status);
    void launch();
    // Only the buttons that still make sense once the room has no game to offer.
    void keepLastingButtons();
    void tellCancelled();
    bool isMe(const char* nickname) const;
    const char* selectedPlayer() const;

    BitMap* m_topPicture = nullptr;  // "locker2"
    BitMap* m_leftPicture = nullptr; // "locker1"
    Overlay* m_left = nullptr;
    Overlay* m_top = nullptr;
    Overlay* m_blackout = nullptr;
    Button* m_accept = nullptr;
    Button* m_reject = nullptr;
    Button* m_start = nullptr;
    Button* m_setup = nullptr;
    Button* m_challenge = nullptr;
    Button* m_join = nullptr;
    Button* m_withdraw = nullptr;
    Button* m_noticeboard = nullptr;
    Button* m_cv = nullptr;
    Button* m_paramUp = nullptr;
    Button* m_paramDown = nullptr;
    Button* m_playerUp = nullptr;
    Button* m_playerDown = nullptr;
    Field* m_game = nullptr;
    Field* m_proposer = nullptr;
    Field* m_time = nullptr;
    Field* m_skill = nullptr;
    Field* m_message = nullptr;
    DataEntry* m_messageEntry = nullptr;
    DataEntry* m_shown[4] = {};
    ScrollBox* m_parameters = nullptr;
    ScrollBox* m_values = nullptr;
    ScrollBox* m_players = nullptr;
    ScrollBox* m_status = nullptr;
    ScrollBox* m_line = nullptr;
    ListBox* m_names = nullptr;
    ListBox* m_messages = nullptr;
    Common* m_common = nullptr;
    PlayerCV* m_playerCV = nullptr;
    ParamBox* m_paramBox = nullptr;
    int32_t m_proposalId;
    int32_t m_ownProposal;
    uint8_t m_pending = kPendingNone;
    char m_kind;
    String m_acceptee;            // the player an accept or reject was written for
    bool m_grey = false;          // a dialog over the room greys it
    bool m_closed = false;        // the service has closed the room
    bool m_cancelSent = false;    // the proposer asked the room to cancel
    bool m_toldCancelled = false; // the player has been told of the cancel
    AnswerWait m_wait;
};
