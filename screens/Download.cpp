// A download, in two parts: which names are taken; the pieces and the end.
#include "screens/Download.h"

#include "base/log.h"
#include "config/SafeFile.h"
#include "message/Channel.h"
#include "message/Messages.h"
#include "screens/Transfer.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <strings.h>

// ---- Names ----

namespace {

// DOS opens these as devices whatever the extension.
const char* const kDevices[] = {"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
// The client's settings, resources and program: a download must never replace one of them.
const char* const kOwnFiles[] = {"vornakel.ini", "game.dat",     "users.ini", "modem.dat",
                                 "vornakel.res", "vornakel.pal", "client",    "client.exe"};

bool nameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
}

} // namespace

const char* downloadNameRefused(const char* name) {
    if (!name || !*name) return "No file name";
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
    for (const char* own : kOwnFiles)
        if (strcasecmp(name, own) == 0) return "File name is one of the client's own";
    return nullptr;
}

// ---- The pieces and the end ----

void Download::drop() {
    // The temporary copy goes with the SafeFile; the target stays as it was.
    delete m_transfer;
    m_transfer = nullptr;
    delete m_file;
    m_file = nullptr;
    m_state = State::Idle;
    m_bytes = 0;
}

void Download::submitted(Address screen) {
    // A new submission starts afresh, also after a download that broke off.
    if (m_state == State::Dropping) m_state = State::Idle;
    delete m_transfer;
    m_transfer = new Transfer(screen);
}

void Download::finish(const char* text, int kind, Channel& channel, Address self, Address owner) {
    delete m_transfer;
    m_transfer = nullptr;
    delete m_file;
    m_file = nullptr;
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
            logStream << "Download refused: " << refused << std::endl;
            m_state = end ? State::Idle : State::Dropping;
            std::string text = std::string("Download failed: ") + refused;
            finish(text.c_str(), 1, channel, self, owner);
            return;
        }
        m_name = piece.name.c_str();
        m_file = new SafeFile(m_name.c_str(), std::filesystem::perms(0644));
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
