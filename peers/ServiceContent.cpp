/*
 * Turns an address asked for on a connection into a file below one content folder, and sends that
 * file back in pieces that each fit one frame. handle() picks the reply by the request's type;
 * chunks() and filePieces() build it from what read() loads, and read() has pathOf() resolve the
 * address first. A failed read is noted in m_refusals and leaves no bytes, so the reply is then
 * the empty closing piece alone. The constructor settles m_root, and while that is empty every
 * address is refused.
 */
#include "peers/ServiceContent.h"

#include "message/FramedBus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

#ifndef VK_CONTENT_DIR
#define VK_CONTENT_DIR "assets/service"
#endif

namespace {
// The largest piece of each kind must still go out as one frame.
constexpr int32_t frameRoom = FramedBus::maxFrame - FramedBus::headerSize - messageHeaderSize;
static_assert(4 + 2 + ServiceContent::pieceBytes + 4 <= frameRoom, "a chunk fits one frame");
// The name travels in every piece, so its longest form counts here; read() refuses longer names,
// which keeps this sum true.
static_assert(2 + int32_t(ServiceContent::nameLimit) + 2 + ServiceContent::pieceBytes + 4 <=
                  frameRoom,
              "a file piece fits one frame");

// Addresses longer than this are refused before they are looked at.
constexpr size_t addressLimit = 1024;

// The bytes are taken as unsigned so that those from 0x80 up, as in UTF-8 names, are not negative
// and caught by the test for control characters. A backslash is refused because Windows would
// split the part there, after the checks on ".." were made.
bool badComponent(const std::string& part) {
    if (part.empty() || part == "." || part == "..") return true;
    for (unsigned char c : part) {
        if (c < 0x20 || c == 0x7f || c == '\\') return true;
    }
    return false;
}

// Whether path lies inside root, both canonical.
bool inside(const fs::path& path, const fs::path& root) {
    // Compared part by part, not as text: "/srv/content2/a" begins with the text "/srv/content"
    // but is not inside it.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (p == path.end() || *p != *r) return false;
    }
    // The root itself does not count as inside: something must be left after its parts.
    return p != path.end();
}
} // namespace

const char* defaultContentFolder() {
    return VK_CONTENT_DIR;
}

ServiceContent::ServiceContent(const std::string& folder)
    : m_folder(folder.empty() ? defaultContentFolder() : folder) {
    // With an error code a missing folder does not throw; it leaves m_root empty.
    std::error_code error;
    fs::path root = fs::canonical(m_folder, error);
    if (!error && fs::is_directory(root, error)) m_root = root.string();
}

// Gives the canonical path, or an empty string with the reason in why, which is left alone on
// success.
std::string ServiceContent::pathOf(const std::string& address, std::string* why) const {
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return std::string();
    };
    if (m_root.empty()) return refuse("no content folder");
    if (address.size() > addressLimit) return refuse("address too long");
    // The scheme and the host say nothing here: every address is a path below the folder,
    // whose top is the address's leading "/" ("http:///news.htm" is news.htm).
    std::string rest = address;
    size_t colon = rest.find(':');
    // Only a colon before the first slash ends a scheme, so "a/b:c" stays whole. With no slash
    // find gives npos, larger than any position, and "file:news.htm" becomes "news.htm".
    if (colon != std::string::npos && rest.find('/') > colon) rest.erase(0, colon + 1);
    if (rest.compare(0, 2, "//") == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return refuse("no path");
        rest.erase(0, slash);
    }
    if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
    if (rest.empty()) return refuse("no path");
    // Every part must be a plain name: "..", ".", empty parts (a second leading "/" included)
    // and control characters would let the address reach outside the folder or mean nothing.
    fs::path relative;
    size_t at = 0;
    for (;;) {
        size_t slash = rest.find('/', at);
        // The last part runs to the end of the text; an address ending in "/" has an empty one and
        // is refused.
        std::string part = rest.substr(at, slash == std::string::npos ? slash : slash - at);
        if (badComponent(part)) return refuse("outside the content folder");
        relative /= part;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    // A link inside the folder may still point out of it.
    std::error_code error;
    // Resolves links and fails when the path does not exist, so the check that follows sees where
    // the file really is.
    fs::path found = fs::canonical(fs::path(m_root) / relative, error);
    if (error) return refuse("no such file");
    if (!inside(found, fs::path(m_root))) return refuse("outside the content folder");
    if (!fs::is_regular_file(found, error)) return refuse("not a file");
    return found.string();
}

// On success name is the file's own name without its folders; on failure both outputs are left
// empty, even if name was already set.
bool ServiceContent::read(const std::string& address, std::string& name,
                          std::vector<uint8_t>& bytes) {
    std::string why;
    std::string path = pathOf(address, &why);
    if (!path.empty()) {
        name = fs::path(path).filename().string();
        std::error_code error;
        auto size = fs::file_size(path, error);
        std::ifstream in(path, std::ios::binary);
        if (error || !in) {
            why = "cannot read";
        } else if (size > uint64_t(fileLimit)) {
            why = "too large";
        } else if (name.size() > nameLimit) {
            why = "name too long";
        } else {
            bytes.assign(size_t(size), 0);
            // An empty file succeeds without a read. A file that has shrunk since its size was
            // taken fails the read, so no half-filled buffer is sent.
            if (size == 0 ||
                in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
                return true;
            }
            why = "cannot read";
        }
    }
    m_refusals.add(address + ": " + why);
    bytes.clear();
    name.clear();
    return false;
}

std::vector<PloadChunk> ServiceContent::chunks(const std::string& address, int32_t number) {
    std::vector<PloadChunk> out;
    std::string name;
    std::vector<uint8_t> bytes;
    // A page that cannot be served still ends, so the viewer is not left waiting for it.
    (void)read(address, name, bytes);
    // A file of 2 * pieceBytes + 1 bytes goes as two full chunks, one of a single byte, then the
    // empty one.
    for (size_t at = 0; at < bytes.size(); at += pieceBytes) {
        int32_t n = int32_t(std::min(bytes.size() - at, size_t(pieceBytes)));
        out.emplace_back(number, Block(bytes.data() + at, n), n);
    }
    out.emplace_back(number, Block(), 0);
    return out;
}

std::vector<PloadFile> ServiceContent::filePieces(const std::string& address) {
    std::vector<PloadFile> out;
    std::string name;
    std::vector<uint8_t> bytes;
    (void)read(address, name, bytes);
    String text(name.c_str());
    for (size_t at = 0; at < bytes.size(); at += pieceBytes) {
        int32_t n = int32_t(std::min(bytes.size() - at, size_t(pieceBytes)));
        out.emplace_back(text, Block(bytes.data() + at, n), n);
    }
    out.emplace_back(text, Block(), 0);
    return out;
}

// True means the request was of a kind answered here, even when its file was refused; on false
// nothing has been sent.
bool ServiceContent::handle(const Message& request,
                            const std::function<void(const Message&)>& send) {
    if (auto* ask = message_cast<CrequestChunk>(&request)) {
        for (const PloadChunk& chunk : chunks(ask->url.c_str(), ask->number)) send(chunk);
        return true;
    }
    if (auto* form = message_cast<CsubmitForm>(&request)) {
        // The form is kept whether or not its action names a file that can be served.
        m_forms.add({form->action.c_str(), form->text.c_str()});
        for (const PloadFile& piece : filePieces(form->action.c_str())) send(piece);
        return true;
    }
    if (auto* ask = message_cast<MsendFile>(&request)) {
        for (const PloadFile& piece : filePieces(ask->name.c_str())) send(piece);
        return true;
    }
    return false;
}
