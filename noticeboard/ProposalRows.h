// What the board and the diary share: the nine lists that hold one proposal a row, the
// texts a failed search open is reported with, a bounded copy of a record's text, and the
// clock of an outstanding request whose answer may never come.
#pragma once
#include "base/String.h"
#include "message/Address.h"
#include "screens/PendingRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

class Channel;
class Panel;
class ScrollBox;
struct proposal;

// A record's text field as a string: never read past the field, even without its NUL.
template <size_t N> std::string recordText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

struct ProposalRows {
    ScrollBox* icon = nullptr;
    ScrollBox* game = nullptr;
    ScrollBox* line = nullptr;
    ScrollBox* proposer = nullptr;
    ScrollBox* time = nullptr;
    ScrollBox* number = nullptr;
    ScrollBox* skill = nullptr;
    ScrollBox* id = nullptr;   // never drawn
    ScrollBox* kind = nullptr; // the game's kind letter

    // Builds the lists on the full-screen frame in their order.
    void build();
    // The drawn lists go into the panel's list in the order icon, game, proposer, time,
    // number, skill, line; the diary adds the one-pixel kind list after them.
    void enter(Panel& panel, bool withKind) const;
    void destroy();
    void append(const proposal& record);
    void clear();
    // 1 one line up, 0 one line down, on the seven lists that show.
    void scroll(int option);
    // The proposal id on a line, read as a decimal integer.
    int32_t idAt(int line);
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

// One outstanding request's clock.
class AnswerWait {
  public:
    void start() { m_ticks = 0, m_running = true; }
    void stop() { m_running = false; }
    bool running() const { return m_running; }
    // One clock tick: true once, when the answer is overdue (the wait then stops).
    bool tick();

  private:
    int m_ticks = 0;
    bool m_running = false;
};

// The record behind handle when it is one of the rows that the browser of this type on fid
// holds; null for anything else (a stale handle, another browser's record).
const void* browserRecord(int32_t fid, int32_t type, int32_t handle);

// An error display request for text to owner, from the sender's channel.
void sendError(Channel& channel, Address owner, const char* text, int kind);
