#include "screens/PendingRequest.h"

#include "ui/Display.h"
#include "ui/DisplaySet.h"

void PendingRequest::start(int32_t id) {
    m_id = id;
    m_elapsed = 0;
    m_busy = true;
    if (m_cursor == Cursor::Wait) setCursor(kCursorWait);
}

void PendingRequest::finish() {
    if (!m_busy) return;
    m_busy = false;
    if (m_cursor == Cursor::Wait) setCursor(kCursorPointer);
}

bool PendingRequest::tick(int seconds) {
    if (!m_busy || m_limit <= 0) return false;
    m_elapsed += seconds;
    if (m_elapsed < m_limit) return false;
    finish();
    return true;
}
