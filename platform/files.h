// The file calls beyond stdio that the program makes: what kind of file a name or an open
// descriptor is, and the permission bits that keep a file to its owner.
#pragma once

struct PcFileStatus {
    bool regular = false; // a plain file: not a directory, device, pipe or socket
    unsigned mode = 0;    // its permission bits, as pc_chmod takes them
};

// 0, or -1 with errno set (ENOENT: nothing of that name).
[[nodiscard]] int pc_stat(const char* name, PcFileStatus* status);
[[nodiscard]] int pc_fstat(int fd, PcFileStatus* status);
// 0, or -1 with errno set.
[[nodiscard]] int pc_chmod(const char* name, unsigned mode);
[[nodiscard]] int pc_fchmod(int fd, unsigned mode);
// 1 when this user may write to the file, else 0.
[[nodiscard]] int pc_writable(const char* name);
// Sets the bits that files made from now on go without; the mask before.
unsigned pc_umask(unsigned mask);
