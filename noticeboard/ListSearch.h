// ListSearch: one search of the registry that fills a screen's list, read through a browser
// of the client API a record at a time: the open, the rows, the end. The open shows the wait
// cursor until its first answer; the rows after it arrive while the player can already scroll
// and select, so each one asked for leaves the cursor alone. Each wait is given up at the
// answer limit.
//
// A search says that it found nothing only when its browser closes without a row and nothing
// went wrong on the way. A search that the service refused or that the lost line cut, a
// record that is not the table's, a wait given up: each is told once, alone, and the close
// that the client API sends behind it adds nothing.
#pragma once
#include "screens/PendingRequest.h"

#include <cstdint>
#include <functional>

class Message;

class ListSearch {
  public:
    // How the screen tells its owner: a failure of the search, or its empty end.
    using Report = std::function<void(const char* text, int kind)>;
    // One record of the table into the screen's list, as its line rows().
    using Fill = std::function<void(const void* record)>;

    // noneFound: what an empty table is told with (kind 0).
    ListSearch(int32_t browserType, int32_t fid, const char* noneFound, Fill fill, Report report);
    ListSearch(const ListSearch&) = delete;
    ListSearch& operator=(const ListSearch&) = delete;

    int32_t fid() const { return m_fid; }
    // The rows filled since the browser opened.
    int32_t rows() const { return m_rows; }
    // From the open to its close, unless it failed before.
    bool searching() const { return m_searching; }

    // Asks for the browser on name with filter. False when the client API refused it at once:
    // nothing went out, no wait stands, and vkErrorText says why, for the screen to tell.
    [[nodiscard]] bool open(const char* name, const char* filter);
    // Takes the Aopen, Anext or Aclose of its own browser; false for any other message, which
    // stays the screen's (another browser's answers go on to the owner).
    bool serve(const Message& message);
    // An error answer reached the screen, which tells its text: the waits end with it, and
    // the search's close says nothing more.
    void failed();
    // One clock tick of the noticeboard: an open or a row overdue is given up and told.
    void tick();

  private:
    void opened();
    void next(int32_t handle);
    void closed();
    void fail(const char* text, int kind);

    int32_t m_browserType;
    int32_t m_fid;
    const char* m_noneFound;
    Fill m_fill;
    Report m_report;
    PendingRequest m_open;
    PendingRequest m_row{kAnswerSeconds, PendingRequest::Cursor::Unchanged};
    int32_t m_rows = 0;
    bool m_searching = false;
    bool m_told = false; // a failure of this search was told: its close adds nothing
};
