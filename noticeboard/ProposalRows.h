// What the board and the diary share: the nine lists that hold one proposal a row, the search
// that fills them and the road into a row's room, the texts a failed search open is reported
// with, the check of a name for a search filter, and a bounded copy of a record's text.
#pragma once
#include "base/String.h"
#include "screens/PendingRequest.h"
#include "screens/Screen.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class Anext;
class Field;
class Panel;
class ScrollBox;
struct proposal;

// A record's text field as a string: never read past the field, even without its NUL.
template <size_t N> std::string recordText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

struct ProposalRows {
    std::unique_ptr<ScrollBox> icon;
    std::unique_ptr<ScrollBox> game;
    std::unique_ptr<ScrollBox> line;
    std::unique_ptr<ScrollBox> proposer;
    std::unique_ptr<ScrollBox> time;
    std::unique_ptr<ScrollBox> number;
    std::unique_ptr<ScrollBox> skill;
    std::unique_ptr<ScrollBox> id;   // never drawn
    std::unique_ptr<ScrollBox> kind; // the game's kind letter

    ProposalRows();
    ~ProposalRows();
    // Builds the lists on the full-screen frame in their order.
    void build();
    // The drawn lists go into the panel's list in the order icon, game, proposer, time,
    // number, skill, line; the diary adds the one-pixel kind list after them.
    void enter(Panel& panel, bool withKind) const;
    void append(const proposal& record);
    void clear();
    // 1 one line up, 0 one line down, on the seven lists that show.
    void scroll(int option);
    // The proposal id on a line, read as a decimal integer.
    int32_t idAt(int line);
};

// Closes the browsers on its fids when it goes, or has them closed as the answers on their way
// arrive, then gives the pointer cursor back. A screen declares it first among its members, so
// that the panels it opened have closed theirs by then.
class BrowserClose {
  public:
    explicit BrowserClose(std::initializer_list<int32_t> fids) : m_fids(fids) {}
    ~BrowserClose();
    BrowserClose(const BrowserClose&) = delete;
    BrowserClose& operator=(const BrowserClose&) = delete;

  private:
    std::vector<int32_t> m_fids;
};

// The buttons that work on the lists, where the board and the diary both have them.
constexpr ButtonRow kProposalLocker{"locker", {209, 299, 99, 22}, "blockup", "blockdo", "blockbl"};
constexpr ButtonRow kProposalCv{"cv", {427, 299, 99, 22}, "bplacvup", "bplacvdo", "bplacvbl"};
constexpr ButtonRow kProposalUp{"yup", {175, 169, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kProposalDown{"ydown", {175, 290, 23, 23}, "ydown", "ydownm", "bdown"};

// What the room opened on a row is told of it.
struct RoomRow {
    int32_t id = 0;
    std::string game;
    std::string proposer;
    std::string time;
    std::string skill;
    int32_t own = 0; // the player's own proposal
    std::string kind;
};

// The search of a proposal list and the way into the room of one of its rows, as the board and
// the diary both have them: the proposal browser read on one fid into the rows, with its key,
// its running total and its time limit, and the lock-in, lock-out road of the room opened on
// the selected row. Failures go to report, as the screen tells its owner of them. When it
// goes, the list closes its browser and gives the pointer cursor back.
class ProposalList {
  public:
    using Report = std::function<void(const char* text, int kind)>;

    // name starts the list's own log lines.
    ProposalList(const char* name, int32_t fid, Report report);
    ProposalList(const ProposalList&) = delete;
    ProposalList& operator=(const ProposalList&) = delete;

    ProposalRows rows;
    String key;             // the search's filter
    Field* total = nullptr; // shows the rows read; the screen's own field

    // 0 idle, 1 a lock-in asked for, 2 a lock-out asked for: clicks wait meanwhile.
    int busy() const { return m_lock.busy() ? int(m_lock.id()) : 0; }
    bool lockWaiting() const { return m_lock.busy(); }

    // Opens the search with the key; a new search starts from no rows.
    void open(bool redo);
    // The browser on fid is open: its first record is asked for.
    void opened(int32_t fid);
    // A record of this list's browser, or its end; false for another fid's.
    bool next(const Anext& answer);
    // True when this list's browser closed with no rows read; the search is over.
    bool closedEmpty(int32_t fid);
    // The locker button: the selected row's room is asked for.
    void lockIn();
    // The room is open: true with the selected row to open it on.
    bool lockedIn(RoomRow& row);
    // Out of the room; roomOpen when the service closed it under the open room.
    void lockedOut(bool roomOpen);
    // The room has gone: leave it, unless the service already did.
    void leaveRoom();
    // The cv button: the selected proposer, or null when none is selected (reported).
    const char* cvPlayer();
    // A failure the service side reported.
    void failed(const char* text);
    // One clock tick: an overdue search or lock is given up and reported.
    void tick();

  private:
    void endSearch(const char* text, int kind);
    void lockFailed(const char* text);

    BrowserClose m_close; // once the rooms and panels opened from the list have gone
    const char* m_name;
    int32_t m_fid;
    Report m_report;
    PendingRequest m_search; // until its first record or its end
    PendingRequest m_lock{kAnswerSeconds,
                          PendingRequest::Cursor::Unchanged}; // a lock-in or lock-out
    bool m_roomClosed = false; // the service closed the open room: leaving it asks for nothing
};

// The competition letter of a row: the icon font draws it as that competition's symbol.
const char* proposalIcon(const proposal& record);

// The report of a failed browser open: the text and the error screen's kind for the API's
// error text.
struct SearchFailure {
    const char* text;
    int kind;
};
SearchFailure searchFailure(const char* apiError);

// The text that refuses a name holding a character that would change a search filter.
extern const char* const kFilterNameText;
// True when text can stand as one field of a search filter: the service splits a filter at
// ',' and reads '*' as any, and it has no way to quote either.
bool filterNameSafe(const char* text);

// The record behind handle when it is one of the rows that the browser of this type on fid
// holds; null for anything else (a stale handle, another browser's record).
const void* browserRecord(int32_t fid, int32_t type, int32_t handle);
