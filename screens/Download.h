// Download: a file the service sends after a form on a page was submitted, as the news page and
// the welcome page receive it. The pieces (AloadFile) go through a temporary copy that takes
// the file's place only when the last piece has come and every piece was written, while the
// transfer dialog counts them.
//
// The name comes from the service, so only a bare DOS name is taken, never a device or one of
// the client's own files, and a file has a bound. A download that has failed is told once; the
// rest of its pieces are let go.
//
// The line carries one file at a time, from its first piece to its end piece, and its pieces
// may reach several screens: the page that asked, the board after it, a news page opened
// later. So which file is on the line, and whether a download is writing it, is kept once for
// the program. A piece of a file no download is writing (one refused, failed or given up, or
// one that began while no page with a download was up) is let go wherever it comes, up to its
// end; only a first piece starts a file.
#pragma once
#include "message/Address.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class AloadFile;
class Channel;
class Message;
class SafeFile;
class Transfer;

// The largest file taken; a file that grows past it fails.
constexpr int64_t kMaxDownload = int64_t(16) << 20;
// A download after which no piece has come for this long has failed.
constexpr int32_t kDownloadIdleSeconds = 60;

// Why the service's name cannot be written in the client's directory, or null when it can:
// one to eight letters, digits, '_' or '-' (not '-' first), then optionally '.' and up to three
// more; no device name, no name of the client's own files or of the games' programs, nor of
// the backups and temporary copies kept of them, no folder, picture or cache of the client's
// (compared without regard to case, and as DOS takes a name that ends in its only '.': "HELP."
// is HELP), and nothing that stands there and is no plain file. Looked at before anything is
// written.
const char* downloadNameRefused(const char* name);

// A piece that reached no download: the screen that was up has none. It is let go.
void downloadPassedBy(const AloadFile& piece);
// A new line carries no file yet: what the last one was carrying is forgotten.
void downloadLineReset();

class Download {
  public:
    // How the end is told: the welcome page adds the file's failure text, the news page says
    // only that it failed.
    enum class Texts { WithReason, Plain };

    explicit Download(Texts texts);
    // As drop(): the screen that holds the download is going.
    ~Download();
    // A transfer dialog and a temporary copy still held go, and nothing is told; the rest of a
    // file being written is let go.
    void drop();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // A form was submitted: the transfer dialog opens over the screen (its owner).
    void submitted(Address screen);
    // One piece; the end of the file (and a failure) is told to owner from channel.
    void piece(const AloadFile& piece, Channel& channel, Address self, Address owner);
    // The download ends as failed with the reason (an error answer, the line lost, no piece for
    // a minute). Nothing happens when none is going on; true when one was.
    bool fail(const char* reason, Channel& channel, Address self, Address owner);
    // What a screen with a download hands over: AsubmitForm, AloadFile, and an Merror while a
    // file comes (an error answer, or the transfer dialog giving up, ends it as failed). False
    // for anything else, which stays the screen's.
    bool serve(Message* message, Channel& channel, Address self, Address owner);

    bool active() const { return m_writing || m_transfer; }
    // True for a piece of the file this download writes, or the first piece of a file; false
    // for the rest of a file it does not write, which is thrown away uncounted.
    bool takes(const AloadFile& piece) const;
    int32_t bytes() const { return m_bytes; }
    Transfer* transfer() const { return m_transfer.get(); }
    SafeFile* file() const { return m_file.get(); }

    // A piece of its file went to another screen: the file has a hole.
    void missed() { m_failed = true; }

  private:
    void finish(const char* text, int kind, Channel& channel, Address self, Address owner);
    // The file being written is no longer this download's: the rest of it is let go.
    void letGo();

    Texts m_texts;
    bool m_writing = false; // a file has begun here and has not ended
    // Declared in the reverse of the order they go: the dialog, then the temporary copy.
    std::unique_ptr<SafeFile> m_file;
    std::unique_ptr<Transfer> m_transfer;
    int32_t m_bytes = 0;
    bool m_failed = false; // a piece could not be written: the file has a hole
    std::string m_name;
};
