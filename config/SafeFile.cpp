#include "config/SafeFile.h"

#include "config/fileops.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {
constexpr size_t nameLimit = safeFileNameSize - 1;

// Where the extension's '.' stands in name, or npos when it has none: the search runs back
// from the end and stops at the first directory or drive separator.
size_t extensionDot(const std::string& name) {
    size_t at = name.find_last_of("\\/:.");
    if (at != std::string::npos && name[at] == '.') return at;
    return std::string::npos;
}

std::string replaceExtension(const std::string& name, const char* extension) {
    size_t dot = extensionDot(name);
    std::string out = dot == std::string::npos ? name : name.substr(0, dot);
    out += '.';
    out += extension;
    return out;
}

void copyCut(const std::string& text, char* out) {
    size_t n = text.size() < nameLimit ? text.size() : nameLimit;
    memcpy(out, text.data(), n);
    out[n] = '\0';
}

// A name beside name that is never name itself: with a full-length name there is no room to
// add an extension, so the name's own tail gives way to it.
void makeSibling(const char* name, const char* extension, const char* alternate, char* out) {
    for (const char* ext : {extension, alternate}) {
        setExtension(name, ext, out);
        if (strcmp(out, name) != 0) return;
    }
    for (const char* ext : {extension, alternate}) {
        std::string tail = std::string(".") + ext;
        size_t n = strlen(name);
        copyCut(name, out);
        if (n >= tail.size()) memcpy(out + n - tail.size(), tail.data(), tail.size());
        if (strcmp(out, name) != 0) return;
    }
}
} // namespace

char* setExtension(const char* name, const char* extension, char* out) {
    std::string cut(name ? name : "");
    if (cut.size() > nameLimit) cut.resize(nameLimit);
    copyCut(replaceExtension(cut, extension), out);
    return out;
}

std::string siblingName(const std::string& name, const char* extension, const char* alternate) {
    std::string out = replaceExtension(name, extension);
    if (out == name) out = replaceExtension(name, alternate);
    return out;
}

SafeFile::SafeFile(const char* name, std::filesystem::perms mode) : m_mode(mode) {
    copyCut(name ? name : "", m_name);
    // A target already named like its temporary copy (a download of "x.dnl") must not share
    // that name: the stale-copy clean-up below would delete the old file.
    makeSibling(m_name, "dnl", "dn~", m_temp);
    makeSibling(m_name, "old", "ol~", m_backup);
    (void)fileOps.remove(m_temp);
}

SafeFile::~SafeFile() {
    (void)fileOps.remove(m_temp);
}

int SafeFile::write(const void* data, int32_t length) {
    return data ? append(data, length) : commit();
}

int SafeFile::append(const void* data, int32_t length) {
    if (length < 0) {
        m_message = "Error writing temporary file";
        return -1;
    }
    // Opened and closed for every piece, so nothing stays open between turns of the loop. The
    // copy has the file's final bits from the first piece on: it only changes its name.
    FILE* file = fileOps.open(m_temp, "ab", unsigned(m_mode));
    if (!file) {
        m_message = "Unable to open temporary file";
        return -1;
    }
    size_t written = fileOps.write(data, 1, static_cast<size_t>(length), file);
    // The close counts too: a full disk often shows only when the buffer is flushed.
    int closed = fileOps.close(file);
    if (written != static_cast<size_t>(length) || closed != 0) {
        m_message = "Error writing temporary file";
        return -1;
    }
    return 0;
}

int SafeFile::keepBackup() {
    if (fileOps.link(m_name, m_backup) == 0) return 0;
    const int error = errno;
    // Only a file system without hard links gets a copy, with the old file's bits; any other
    // failure (no old file, no room, no right) is the caller's to report.
    const bool noLinks =
        error == EPERM || error == EXDEV || error == ENOTSUP || error == EMLINK || error == ENOSYS;
    if (!noLinks) return -1;
    PcFileStatus status;
    if (fileOps.stat(m_name, &status) != 0) return -1;
    return fileCopy(m_name, m_backup, status.mode);
}

int SafeFile::commit() {
    (void)fileOps.remove(m_backup);
    // The old version takes the backup name beside its own, and the copy then replaces it in
    // one rename: at every moment the name holds the old file or the new one, whole. Moving
    // the old file aside first would leave nothing under the name between two renames.
    bool hadOriginal = true;
    if (keepBackup() != 0) {
        if (errno != ENOENT) {
            m_message = "Unable to rename original file";
            return -1;
        }
        hadOriginal = false;
    }
    if (fileOps.rename(m_temp, m_name) == 0) return 1;
    if (hadOriginal) {
        // The old file is still in its place; its second name goes again.
        (void)fileOps.remove(m_backup);
        m_message = "Cannot rename temporary file";
    } else {
        m_message = "Cannot recover original file";
    }
    return -1;
}
