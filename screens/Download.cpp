// A download, in two parts: which names are taken; the pieces and the end.
#include "screens/Download.h"

#include "base/log.h"
#include "config/Param.h"
#include "config/SafeFile.h"
#include "config/fileops.h"
#include "message/Channel.h"
#include "message/Messages.h"
#include "platform/files.h"
#include "screens/Transfer.h"
#include "screens/client.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <strings.h>

// ---- Names ----

namespace {

// DOS opens these as devices whatever the extension.
const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                "COM3", "COM4", "LPT1", "LPT2", "LPT3"};

// Every file the client and setup keep, write or run in their folder.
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
// The copies kept beside a file under its stem: a settings rewrite's backup and temporary
// copy, a download's old version and its own temporary copy. Any other extension on an own
// file's stem (game.zip, client.zip) is a file of its own.
const char* const kCopyExtensions[] = {"bak", "tmp", "old", "dnl"};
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

bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The name DOS takes name for: a '.' that ends it, with no other before it, ends only the
// stem ("HELP." is HELP). A name of two dots is no DOS name and stands for itself.
std::string_view dosName(std::string_view name) {
    if (name.size() > 1 && name.find('.') == name.size() - 1) name.remove_suffix(1);
    return name;
}

bool sameName(std::string_view a, std::string_view b) {
    return sameText(dosName(a), dosName(b));
}

std::string_view stemOf(std::string_view name) {
    return name.substr(0, name.find('.'));
}

std::string_view extensionOf(std::string_view name) {
    const size_t dot = name.find('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Whether name is the file own or one of the copies kept of it.
bool ownOrCopy(std::string_view name, std::string_view own) {
    if (sameName(name, own)) return true;
    if (!sameText(stemOf(name), stemOf(own))) return false;
    for (const char* copy : kCopyExtensions)
        if (sameText(extensionOf(name), copy)) return true;
    return false;
}

// The program a game's launch runs: the first word after the path's last backslash, found
// in the game's own folder, which may be the client's ("Chess=.,chess.exe").
std::string_view gameProgram(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    std::string_view rest(slash ? slash + 1 : path);
    const size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) return {};
    rest.remove_prefix(begin);
    return rest.substr(0, rest.find(' '));
}

bool isGameProgram(const char* name) {
    if (!param) return false;
    for (int32_t i = 0; i < param->games.count(); ++i) {
        const std::string_view program = gameProgram(param->games.at(i)->path.c_str());
        if (!program.empty() && ownOrCopy(name, program)) return true;
    }
    return false;
}

// The folder a game is installed in under the client's own: the first part of its path once
// any ".\" before it is passed over, when more of the path follows it. It is the client's
// whether or not it has been made yet.
std::string_view gameFolder(std::string_view path) {
    while (path.size() >= 2 && path[0] == '.' && (path[1] == '\\' || path[1] == '/'))
        path.remove_prefix(2);
    const size_t separator = path.find_first_of("\\/");
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator);
}

bool isGameFolder(const char* name) {
    if (!param) return false;
    for (int32_t i = 0; i < param->games.count(); ++i) {
        const std::string_view folder = gameFolder(param->games.at(i)->path.c_str());
        if (!folder.empty() && sameName(name, folder)) return true;
    }
    return false;
}

const char* ownName(const char* name) {
    constexpr const char* own = "File name is one of the client's own";
    if (std::strncmp(name, kCachePrefix, std::strlen(kCachePrefix)) == 0) return own;
    for (const char* file : kOwnFiles)
        if (ownOrCopy(name, file)) return own;
    if (isGameProgram(name)) return own;
    if (const char* dot = std::strchr(name, '.'))
        for (const char* extension : kOwnExtensions)
            if (strcasecmp(dot + 1, extension) == 0) return own;
    for (const char* folder : kOwnFolders)
        if (sameName(name, folder)) return "File name is one of the client's folders";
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
    // Whatever else stands under the name, or the one DOS takes it for, and is no plain file:
    // the commit would move a folder aside and put the file in its place.
    const std::string standsFor(dosName(name));
    for (const char* each : {name, standsFor.c_str()}) {
        PcFileStatus status;
        if (pc_stat(each, &status) == 0 && !status.regular) return "File name is a folder";
    }
    return nullptr;
}

// ---- The line's file ----

namespace {

// The file between its first piece and its end piece, and the download writing it (none once
// it is let go, or when none started it).
struct LineFile {
    bool open = false;
    std::string name;
    Download* writer = nullptr;
};
LineFile g_line;

bool onLine(const AloadFile& piece) {
    return g_line.open && g_line.name == piece.name.c_str();
}

// The line after piece. A piece of another name than the open file's begins a new file: the
// service has moved on.
void lineCarries(const AloadFile& piece, bool end) {
    if (!onLine(piece)) {
        g_line.name = piece.name.c_str();
        g_line.writer = nullptr;
    }
    g_line.open = !end;
}

bool endPiece(const AloadFile& piece) {
    return piece.length <= 0 || piece.data.length() <= 0;
}

// A piece no download takes: the rest of a file let go, or a file no download started.
void letPass(const AloadFile& piece) {
    const bool end = endPiece(piece);
    if (onLine(piece) && g_line.writer) g_line.writer->missed();
    lineCarries(piece, end);
    if (end) logStream << "Download let go: " << printable(piece.name.c_str()) << std::endl;
}

} // namespace

void downloadPassedBy(const AloadFile& piece) {
    letPass(piece);
}

void downloadLineReset() {
    g_line = LineFile();
}

// ---- The pieces and the end ----

Download::Download(Texts texts) : m_texts(texts) {}

Download::~Download() {
    drop();
}

void Download::drop() {
    // The temporary copy goes with the SafeFile; the target stays as it was.
    m_transfer.reset();
    m_file.reset();
    letGo();
    m_bytes = 0;
}

void Download::submitted(Address screen) {
    // What is left of a file let go still comes first, ahead of the new one: it stays let go.
    m_transfer.reset();
    m_transfer = std::make_unique<Transfer>(screen, this);
}

bool Download::takes(const AloadFile& piece) const {
    if (m_writing) return g_line.writer == this && onLine(piece);
    return !onLine(piece);
}

void Download::letGo() {
    if (g_line.writer == this) g_line.writer = nullptr;
    m_writing = false;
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
    letGo();
    std::string text = std::string("Download failed: ") + (reason ? reason : "");
    finish(text.c_str(), 1, channel, self, owner);
    return true;
}

void Download::piece(const AloadFile& piece, Channel& channel, Address self, Address owner) {
    // Never more than the piece carries, whatever its length field says.
    const int32_t length = std::min(piece.length, piece.data.length());
    const bool end = endPiece(piece);
    if (!takes(piece)) {
        // Another file's: one let go here or on another screen, or one begun elsewhere. It is
        // neither told nor written, and a file of its own name is not started from it.
        letPass(piece);
        return;
    }
    if (!m_writing) {
        // A first piece: a file begins.
        lineCarries(piece, end);
        m_failed = false;
        m_bytes = 0;
        if (const char* refused = downloadNameRefused(piece.name.c_str())) {
            logStream << "Download refused: " << printable(piece.name.c_str()) << ": " << refused
                      << std::endl;
            std::string text = std::string("Download failed: ") + refused;
            finish(text.c_str(), 1, channel, self, owner);
            return;
        }
        m_name = piece.name.c_str();
        // A new file's bits, as any program here makes one: the umask is the player's say.
        m_file = std::make_unique<SafeFile>(m_name.c_str(),
                                            std::filesystem::perms(newFilePermissions()));
        m_writing = true;
        g_line.writer = this;
        // The copy exists from the start, so a file of no bytes commits as an empty file.
        if (m_file->write("", 0) != 0) m_failed = true;
    } else {
        lineCarries(piece, end);
    }
    if (end) {
        letGo();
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
        letGo();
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
