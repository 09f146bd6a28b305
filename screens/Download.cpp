// A download, in two parts: which names are taken; the pieces and the end.
#include "screens/Download.h"

#include "base/log.h"
#include "config/Param.h"
#include "config/SafeFile.h"
#include "message/Channel.h"
#include "message/Messages.h"
#include "platform/files.h"
#include "screens/Transfer.h"
#include "screens/client.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <strings.h>

// ---- Names ----

namespace {

// DOS opens these as devices whatever the extension.
const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

// Every file the client and setup keep, write or run in their folder. A download takes none
// of these stems, whatever its extension: their backups and temporary copies share the stem
// (vornakel.bak, users.tmp, vornakel.old, users.old, api.old), and a download keeps its own
// under its stem too (.dnl, .old), so "api.txt" would clear api.old as surely as "api.old"
// itself.
const char* const kOwnFiles[] = {
    "vornakel.ini", // the settings, written by the Setup screen and by setup
    "users.ini",    // the players and their passwords
    "game.dat",     // the games
    "modem.dat",    // the modems
    "vornakel.res", // the pictures and fonts
    "vornakel.pal", // the palette
    "api.log",      // the trace, open while a traced player is on
    "api.err",      // the low layers' trace
    "client",       // the program
    "client.exe",   //
    "setup",        // the settings program
    "setup.exe",    //
};
// Pictures and palettes load by name from stand-alone files too.
const char* const kOwnExtensions[] = {"img", "pal", "res"};
// The page viewer's cache files, "$$" and a number, pages and pictures alike.
const char* const kCachePrefix = "$$";
// The folders the client reads from: its help pages. The games' folders come from the
// settings.
const char* const kOwnFolders[] = {"help"};

bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

size_t stemLength(const char* name) {
    const char* dot = std::strchr(name, '.');
    return dot ? size_t(dot - name) : std::strlen(name);
}

bool sameStem(const char* a, const char* b) {
    const size_t n = stemLength(a);
    return n == stemLength(b) && strncasecmp(a, b, n) == 0;
}

// The first part of a game's path, the folder it is installed in under the client's own.
bool isGameFolder(const char* name) {
    if (!param) return false;
    for (int32_t i = 0; i < param->games.count(); ++i) {
        const char* path = param->games.at(i)->path.c_str();
        const size_t n = std::strcspn(path, "\\/");
        if (n == std::strlen(name) && strncasecmp(path, name, n) == 0) return true;
    }
    return false;
}

const char* ownName(const char* name) {
    if (std::strncmp(name, kCachePrefix, std::strlen(kCachePrefix)) == 0)
        return "File name is one of the client's own";
    for (const char* own : kOwnFiles)
        if (sameStem(name, own)) return "File name is one of the client's own";
    if (const char* dot = std::strchr(name, '.'))
        for (const char* extension : kOwnExtensions)
            if (strcasecmp(dot + 1, extension) == 0) return "File name is one of the client's own";
    for (const char* folder : kOwnFolders)
        if (strcasecmp(name, folder) == 0) return "File name is one of the client's folders";
    if (isGameFolder(name)) return "File name is one of the client's folders";
    return nullptr;
}

// The service's name as the log shows it: a control character must not make lines of its own.
std::string printable(const char* name) {
    std::string out;
    for (const char* p = name; *p && out.size() < 64; ++p) out += (*p >= 32 && *p < 127) ? *p : '?';
    return out;
}

} // namespace

const char* downloadNameRefused(const char* name) {
    if (!name || !*name) return "No file name";
    // A name that reads as an option would be taken for one by the commands that run it.
    if (name[0] == '-') return "File name begins with '-'";
    if (const char* own = ownName(name)) return own;
    size_t stem = 0;
    while (nameChar(name[stem])) ++stem;
    size_t extension = 0;
    if (name[stem] == '.')
        while (nameChar(name[stem + 1 + extension])) ++extension;
    const size_t used = stem + (name[stem] == '.' ? 1 + extension : 0);
    if (stem == 0 || stem > 8 || extension > 3 || name[used] != '\0') return "Bad file name";
    for (const char* device : kDevices)
        if (std::strlen(device) == stem && strncasecmp(name, device, stem) == 0)
            return "File name is a device";
    // Whatever else stands under the name and is no plain file: the commit would move a
    // folder aside and put the file in its place.
    PcFileStatus status;
    if (pc_stat(name, &status) == 0 && !status.regular) return "File name is a folder";
    return nullptr;
}

// ---- The pieces and the end ----

Download::Download(Texts texts) : m_texts(texts) {}

Download::~Download() = default;

void Download::drop() {
    // The temporary copy goes with the SafeFile; the target stays as it was.
    m_transfer.reset();
    m_file.reset();
    m_state = State::Idle;
    m_bytes = 0;
}

void Download::submitted(Address screen) {
    // A new submission starts afresh, also after a download that broke off.
    if (m_state == State::Dropping) m_state = State::Idle;
    m_transfer.reset();
    m_transfer = std::make_unique<Transfer>(screen);
}

void Download::finish(const char* text, int kind, Channel& channel, Address self, Address owner) {
    m_transfer.reset();
    m_file.reset();
    m_bytes = 0;
    m_failed = false;
    m_name.clear();
    Mdisperror told{String(text), int32_t(self.value()), int32_t(kind)};
    channel.sendto(told, owner);
}

bool Download::fail(const char* reason, Channel& channel, Address self, Address owner) {
    if (!active()) return false;
    const bool writing = m_state == State::Writing;
    m_state = writing ? State::Dropping : State::Idle;
    std::string text = std::string("Download failed: ") + (reason ? reason : "");
    finish(text.c_str(), 1, channel, self, owner);
    return true;
}

void Download::piece(const AloadFile& piece, Channel& channel, Address self, Address owner) {
    // Never more than the piece carries, whatever its length field says.
    int32_t length = piece.length;
    if (length > piece.data.length()) length = piece.data.length();
    const bool end = length <= 0;
    if (m_state == State::Dropping) {
        // What is left of a file already told as failed.
        if (end) m_state = State::Idle;
        return;
    }
    if (m_state == State::Idle) {
        m_failed = false;
        m_bytes = 0;
        if (const char* refused = downloadNameRefused(piece.name.c_str())) {
            logStream << "Download refused: " << printable(piece.name.c_str()) << ": " << refused
                      << std::endl;
            m_state = end ? State::Idle : State::Dropping;
            std::string text = std::string("Download failed: ") + refused;
            finish(text.c_str(), 1, channel, self, owner);
            return;
        }
        m_name = piece.name.c_str();
        m_file = std::make_unique<SafeFile>(m_name.c_str(), std::filesystem::perms(0644));
        m_state = State::Writing;
        // The copy exists from the start, so a file of no bytes commits as an empty file.
        if (m_file->write("", 0) != 0) m_failed = true;
    }
    if (end) {
        m_state = State::Idle;
        const bool whole = !m_failed && m_file->write(nullptr, 0) == 1;
        const char* why = m_file->message() ? m_file->message() : "";
        logStream << "Bytes Transferred " << m_bytes << std::endl;
        if (whole) {
            finish("Download complete", 0, channel, self, owner);
        } else if (m_texts == Texts::WithReason) {
            std::string text = std::string("Download failed: ") + why;
            finish(text.c_str(), 1, channel, self, owner);
        } else {
            finish("Download failed", 1, channel, self, owner);
        }
        return;
    }
    if (int64_t(m_bytes) + length > kMaxDownload) {
        logStream << "Bytes Transferred " << m_bytes << std::endl;
        m_state = State::Dropping;
        finish("Download failed: File too large", 1, channel, self, owner);
        return;
    }
    // A piece that cannot be written leaves a hole: later pieces still go in, but the file
    // never takes the target's place.
    if (m_file->write(piece.data.data(), length) == 0)
        m_bytes += length;
    else
        m_failed = true;
    logStream << "Bytes Transferred " << m_bytes << std::endl;
}

bool Download::serve(Message* message, Channel& channel, Address self, Address owner) {
    switch (message->kind()) {
    case kind::AsubmitForm:
        submitted(self);
        return true;
    case kind::AloadFile:
        piece(*static_cast<AloadFile*>(message), channel, self, owner);
        return true;
    case kind::Merror:
        return fail(static_cast<Merror*>(message)->text.c_str(), channel, self, owner);
    default:
        return false;
    }
}
