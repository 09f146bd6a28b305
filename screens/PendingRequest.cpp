/*
 * Tracks one request per object, while the static s_waiting counts those showing the wait cursor,
 * so the pointer returns only when the last of them finishes.
 */
#include "screens/PendingRequest.h"

#include "screens/client.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"

int PendingRequest::s_waiting = 0;

void PendingRequest::start(int32_t id) {
    m_id = id;
    m_elapsed = 0;
    // Restarting a busy request must not count it twice, as finish takes off only one.
    if (m_cursor == Cursor::Wait && !m_busy) ++s_waiting;
    m_busy = true;
    if (m_cursor == Cursor::Wait) setCursor(kCursorWait);
}

void PendingRequest::finish() {
    if (!m_busy) return;
    m_busy = false;
    if (m_cursor != Cursor::Wait) return;
    --s_waiting;
    // Another screen's request still out keeps its hourglass.
    pointerBack();
}

void PendingRequest::pointerBack() {
    if (s_waiting == 0) setCursor(kCursorPointer);
}

bool PendingRequest::tick() {
    // Only the ticks after the first are whole ones.
    return count(kTickSeconds, kTickSeconds);
}

bool PendingRequest::tick(int seconds) {
    return count(seconds, 0);
}

bool PendingRequest::count(int seconds, int slack) {
    if (!m_busy || m_limit <= 0 || lineLost) return false;
    m_elapsed += seconds;
    // With a limit of 30, tick() gives up at 33, its eleventh call; tick(3) at 30, its tenth.
    if (m_elapsed < m_limit + slack) return false;
    finish();
    return true;
}
