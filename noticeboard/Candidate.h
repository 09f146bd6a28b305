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
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"

#include <memory>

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

class Candidate : public Dialog {
  public:
    Candidate(Address owner, int32_t proposalId, const char* game, const char* proposer,
              const char* time, const char* skill, int32_t ownProposal, const char* gameKind);
    ~Candidate() override;

    // For the tests.
    Button* button(const char* name) const;
    Field* field(const char* name) const;
    ScrollBox* list(const char* name) const;
    ListBox* chatNames() const { return m_names.get(); }
    ListBox* chatMessages() const { return m_messages.get(); }
    int pending() const { return m_request.busy() ? int(m_request.id()) : kPendingNone; }
    char gameKind() const { return m_kind; }
    int32_t proposalId() const { return m_proposalId; }
    Overlay* blackout() const { return m_blackout.get(); }
    PlayerCV* playerCV() const { return m_playerCV.get(); }
    ParamBox* paramBox() const { return m_paramBox.get(); }
    bool listed(const Button* b) const;
    // The service closed the room (its lock-out came while the screen was open).
    bool closed() const { return m_closed; }

  private:
    struct Route {
        uint16_t kind;
        void (Candidate::*handle)(Message*);
    };
    static const Route kRoutes[];

    bool handle(Message* message) override;
    void shown() override;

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
    void onJoin(Message*);
    void onParamOk(Message*);
    void onParamCancel(Message*);
    void onPlayerCVOk(Message*);
    void chatOnEnter(int key);

    void addPresses();
    void acceptOrReject(bool accept);
    void challenge();
    void withdraw();
    void setUp();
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
    // The screen given to the game, or back from it.
    void darken(bool dark);
    // Only the buttons that still make sense once the room has no game to offer.
    void keepLastingButtons();
    void tellCancelled();
    bool isMe(const char* nickname) const;
    const char* selectedPlayer() const;

    // Declared in the reverse of the order they go: the panels opened from the room, the
    // blackout, the widgets and the top picture, then the room's browsers are closed; the
    // frame's left picture goes after them.
    BrowserClose m_browsers;
    std::unique_ptr<BitMap> m_topPicture; // "locker2"; the frame holds "locker1"
    std::unique_ptr<Overlay> m_top;
    std::unique_ptr<Button> m_accept;
    std::unique_ptr<Button> m_reject;
    std::unique_ptr<Button> m_start;
    std::unique_ptr<Button> m_setup;
    std::unique_ptr<Button> m_challenge;
    std::unique_ptr<Button> m_join;
    std::unique_ptr<Button> m_withdraw;
    std::unique_ptr<Button> m_noticeboard;
    std::unique_ptr<Button> m_cv;
    std::unique_ptr<Button> m_paramUp;
    std::unique_ptr<Button> m_paramDown;
    std::unique_ptr<Button> m_playerUp;
    std::unique_ptr<Button> m_playerDown;
    std::unique_ptr<Field> m_game;
    std::unique_ptr<Field> m_proposer;
    std::unique_ptr<Field> m_time;
    std::unique_ptr<Field> m_skill;
    std::unique_ptr<Field> m_message;
    std::unique_ptr<DataEntry> m_messageEntry;
    std::unique_ptr<DataEntry> m_shown[4];
    std::unique_ptr<ScrollBox> m_parameters;
    std::unique_ptr<ScrollBox> m_values;
    std::unique_ptr<ScrollBox> m_players;
    std::unique_ptr<ScrollBox> m_status;
    std::unique_ptr<ScrollBox> m_line;
    std::unique_ptr<ListBox> m_names;
    std::unique_ptr<ListBox> m_messages;
    std::unique_ptr<Overlay> m_blackout;
    std::unique_ptr<ParamBox> m_paramBox;
    std::unique_ptr<PlayerCV> m_playerCV;
    int32_t m_proposalId;
    int32_t m_ownProposal;
    char m_kind;
    String m_acceptee;            // the player an accept or reject was written for
    bool m_closed = false;        // the service has closed the room
    bool m_cancelSent = false;    // the proposer asked the room to cancel
    bool m_toldCancelled = false; // the player has been told of the cancel
    bool m_trimWhenLit = false;   // the lasting buttons alone, once the game gives the screen back
    // The registry request whose answer sends the room request, named by its pending code;
    // code 0 while the room's browsers are first read. Clicks wait on any other.
    PendingRequest m_request{kAnswerSeconds, PendingRequest::Cursor::Unchanged};
};
