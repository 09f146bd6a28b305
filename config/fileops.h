// The file calls through which the configuration writes files: every one of them goes through
// this table, so a test can put a failing stand-in in any entry (a full disk, a close that
// fails, a rename refused) and see that the old file survives.
#pragma once
#include "platform/files.h"

#include <cstddef>
#include <cstdio>

namespace fileops_real {
int link(const char* from, const char* to);
} // namespace fileops_real

struct FileOps {
    // Opens name for writing in binary mode: "wb" empties it, "ab" appends to it. The file has
    // the permission bits perms from the moment it exists, whatever the umask: a copy that
    // is to be private is never readable by others, not even for the time between two calls.
    FILE* (*open)(const char* name, const char* mode, unsigned perms);
    size_t (*write)(const void* data, size_t size, size_t count, FILE* file);
    int (*close)(FILE* file);                        // 0 done; a failed flush shows here
    int (*rename)(const char* from, const char* to); // 0 done, else -1 with errno set
    int (*remove)(const char* name);                 // 0 done, else -1 with errno set
    // A second name for the file from (a hard link): 0 done, else -1 with errno set (ENOENT:
    // no such file; EPERM, EXDEV, ENOTSUP: the file system has no such links).
    int (*link)(const char* from, const char* to) = fileops_real::link;
    // What a name is and who may write it; a table that names only the calls above keeps
    // the real ones for these.
    int (*stat)(const char* name, PcFileStatus* status) = pc_stat; // 0, else -1 with errno
    int (*writable)(const char* name) = pc_writable;               // 1 when we may write it
    unsigned (*umask)(unsigned mask) = pc_umask;                   // the mask before
};

// The table in use; fileOpsDefault holds the real calls.
extern FileOps fileOps;
extern const FileOps fileOpsDefault;

// Copies the file from into a new file to, which has the permission bits perms from the
// start, through the table's calls (only the reading of from is not). 0 done; -1 with errno
// set, and nothing left under to.
int fileCopy(const char* from, const char* to, unsigned perms);

// The permission bits a new file gets when nobody says otherwise: 0666 less the umask.
unsigned newFilePermissions();
