// PendingRequest: one request a screen has sent and is waiting on. While it stands the screen
// is busy and, unless told otherwise, shows the wait cursor; the clock ticks that reach the
// screen give up on it once its time limit has passed, and the screen then says so. A screen
// that goes takes its request's wait cursor with it: the pointer comes back once no request
// that shows the wait cursor stands, whichever screen held it.
#pragma once
#include <cstdint>

// Seconds a screen waits for the answer to one of its requests before it gives up; counted by
// the clock ticks that reach it every three seconds.
constexpr int kAnswerSeconds = 30;
constexpr int kTickSeconds = 3;
// The tick on which an unanswered request is given up. The first tick may come at once after
// the request, so it takes one tick more than the limit's worth: the limit has always passed,
// and a line that has gone quiet is given up by the link before it (28 to 29 seconds).
constexpr int kAnswerTicks = kAnswerSeconds / kTickSeconds + 1;

class PendingRequest {
  public:
    enum class Cursor { Wait, Unchanged };

    // No limit when limitSeconds is 0.
    explicit PendingRequest(int limitSeconds = kAnswerSeconds, Cursor cursor = Cursor::Wait)
        : m_limit(limitSeconds), m_cursor(cursor) {}
    ~PendingRequest() { finish(); }
    PendingRequest(const PendingRequest&) = delete;
    PendingRequest& operator=(const PendingRequest&) = delete;

    // Waits on id, the fid or kind the answer is matched by: busy, the wait cursor, the clock
    // from nought. A request standing already is replaced.
    void start(int32_t id = 0);
    // The answer came, or the screen gave up: not busy, and the pointer cursor back unless
    // another request still shows the wait cursor.
    void finish();
    bool busy() const { return m_busy; }
    int32_t id() const { return m_id; }
    bool waitingFor(int32_t id) const { return m_busy && m_id == id; }
    // One clock tick of the noticeboard: true once, when the answer is overdue; the request
    // has then finished. While the line is lost nothing is overdue: that tick ends the visit,
    // and the lost line is all the player is told.
    bool tick();
    // The same for seconds counted by the clock since the last call.
    bool tick(int seconds);
    // The pointer cursor for a screen that set the wait cursor itself and is done with it,
    // unless a request still out shows the wait cursor.
    static void pointerBack();

  private:
    bool count(int seconds, int slack);

    int m_limit;
    Cursor m_cursor;
    int m_elapsed = 0;
    int32_t m_id = 0;
    bool m_busy = false;
    static int s_waiting; // requests standing that show the wait cursor
};
