#include "noticeboard/ListSearch.h"

#include "message/Messages.h"
#include "noticeboard/ProposalRows.h"
#include "service/api.h"

#include <utility>

ListSearch::ListSearch(int32_t browserType, int32_t fid, const char* noneFound, Fill fill,
                       Report report)
    : m_browserType(browserType), m_fid(fid), m_noneFound(noneFound), m_fill(std::move(fill)),
      m_report(std::move(report)) {}

bool ListSearch::open(const char* name, const char* filter) {
    m_rows = 0;
    m_told = false;
    m_searching = true;
    m_open.start(m_fid);
    if (vkFileOpen(m_browserType, m_fid, name, filter) == 0) return true;
    // Nothing went out, so no answer will come to end the wait.
    m_open.finish();
    m_searching = false;
    return false;
}

bool ListSearch::serve(const Message& message) {
    switch (message.kind()) {
    case kind::Aopen:
        if (static_cast<const Aopen&>(message).fid != m_fid) return false;
        opened();
        return true;
    case kind::Anext: {
        const auto& answer = static_cast<const Anext&>(message);
        if (answer.fid != m_fid) return false;
        next(answer.record);
        return true;
    }
    case kind::Aclose:
        if (static_cast<const Aclose&>(message).fid != m_fid) return false;
        closed();
        return true;
    default:
        return false;
    }
}

void ListSearch::opened() {
    m_rows = 0;
    m_searching = true;
    if (vkFileNext(m_fid) < 0) return fail(vkErrorText, 1);
    m_open.start(m_fid); // its first row now, on a clock of its own
}

void ListSearch::next(int32_t handle) {
    m_open.finish();
    m_row.finish();
    if (handle == 0) return; // the end of the table; its close follows
    const void* record = browserRecord(m_fid, m_browserType, handle);
    if (!record) {
        // Not a row of this table: reading on would fill the list with garbage.
        (void)vkFileClose(m_fid);
        return fail("Unexpected record from the service", 2);
    }
    m_fill(record);
    ++m_rows;
    if (vkFileNext(m_fid) < 0) return fail(vkErrorText, 1);
    m_row.start(m_fid);
}

void ListSearch::closed() {
    m_open.finish();
    m_row.finish();
    m_searching = false;
    // Without a row an error answer is always the search's: nothing else can be asked for
    // before a row is selected. The error has been told, and it is all there is to tell.
    if (m_rows == 0 && !m_told) m_report(m_noneFound, 0);
}

void ListSearch::failed() {
    m_open.finish();
    m_row.finish();
    m_searching = false;
    m_told = true;
}

void ListSearch::fail(const char* text, int kind) {
    failed();
    m_report(text, kind);
}

void ListSearch::tick() {
    if (m_open.tick() || m_row.tick()) fail(vkTextTimedOut, 1);
}
