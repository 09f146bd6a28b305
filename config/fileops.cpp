/*
 * Writes the configuration's files through a table of function pointers. fileOps starts as a copy
 * of fileOpsDefault, and both fileCopy() and newFilePermissions() call through it, so a replaced
 * entry takes effect at once. A copy removes the target, creates it anew with its final permission
 * bits, and removes it again when reading, writing or closing fails.
 */
#include "config/fileops.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
FILE* realOpen(const char* name, const char* mode, unsigned perms) {
    const bool append = mode && mode[0] == 'a';
    const int fd =
        ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), perms & 07777);
    if (fd < 0) return nullptr;
    // The umask may have taken bits away at the creation; the caller's bits are the ones meant.
    if (pc_fchmod(fd, perms) != 0) {
        // close() may overwrite errno, so the cause of the refusal is kept across it.
        int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    FILE* file = fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
size_t realWrite(const void* data, size_t size, size_t count, FILE* file) {
    return fwrite(data, size, count, file);
}
int realClose(FILE* file) {
    return fclose(file);
}
int realRename(const char* from, const char* to) {
    return rename(from, to);
}
int realRemove(const char* name) {
    return remove(name);
}
} // namespace

int fileops_real::link(const char* from, const char* to) {
    return ::link(from, to) == 0 ? 0 : -1;
}

const FileOps fileOpsDefault = {realOpen, realWrite, realClose, realRename, realRemove};
FileOps fileOps = fileOpsDefault;

int fileCopy(const char* from, const char* to, unsigned perms) {
    // Opened before the target is removed, so a missing source leaves the old target alone.
    FILE* in = fopen(from, "rb");
    if (!in) return -1;
    (void)fileOps.remove(to);
    FILE* out = fileOps.open(to, "wb", perms);
    if (!out) {
        int error = errno;
        fclose(in);
        errno = error;
        return -1;
    }
    int error = 0;
    char buffer[4096];
    size_t n;
    while (!error && (n = fread(buffer, 1, sizeof buffer, in)) > 0) {
        if (fileOps.write(buffer, 1, n, out) != n) error = errno ? errno : EIO;
    }
    if (!error && ferror(in)) error = EIO;
    fclose(in);
    // The close flushes buffered bytes, so a full disk may show only here; an earlier error is
    // kept.
    if (fileOps.close(out) != 0 && !error) error = errno ? errno : EIO;
    if (error) {
        (void)fileOps.remove(to);
        errno = error;
        return -1;
    }
    return 0;
}

unsigned newFilePermissions() {
    // The call tells the mask only by replacing it, hence the second call that puts it back. A
    // mask of 022 gives 0644, 077 gives 0600.
    const unsigned mask = fileOps.umask(022);
    (void)fileOps.umask(mask);
    return 0666u & ~mask;
}
