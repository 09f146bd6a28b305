/*
 * Thin wrappers over the POSIX file calls that turn their results into the program's own status
 * record and 0 or -1, leaving errno as the system call set it.
 */
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {
void fill(const struct stat& st, PcFileStatus* status) {
    status->regular = S_ISREG(st.st_mode);
    // Drops the file type but keeps set-id and sticky bits: 0100644 becomes 0644.
    status->mode = unsigned(st.st_mode & 07777);
}
} // namespace

int pc_stat(const char* name, PcFileStatus* status) {
    struct stat st {};
    if (stat(name, &st) != 0) return -1;
    fill(st, status);
    return 0;
}

int pc_fstat(int fd, PcFileStatus* status) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    fill(st, status);
    return 0;
}

int pc_chmod(const char* name, unsigned mode) {
    return chmod(name, mode_t(mode)) == 0 ? 0 : -1;
}

int pc_fchmod(int fd, unsigned mode) {
    return fchmod(fd, mode_t(mode)) == 0 ? 0 : -1;
}

int pc_writable(const char* name) {
    // access() judges by the real user id, not the effective one.
    return access(name, W_OK) == 0 ? 1 : 0;
}

unsigned pc_umask(unsigned mask) {
    return unsigned(umask(mode_t(mask)));
}
