// The file calls through which the configuration writes files: every one of them goes through
// this table, so a test can put a failing stand-in in any entry (a full disk, a close that
// fails, a rename refused) and see that the old file survives.
#pragma once
#include "platform/files.h"

#include <cstddef>
#include <cstdio>

struct FileOps {
    FILE* (*open)(const char* name, const char* mode);
    size_t (*write)(const void* data, size_t size, size_t count, FILE* file);
    int (*close)(FILE* file);                        // 0 done; a failed flush shows here
    int (*rename)(const char* from, const char* to); // 0 done, else -1 with errno set
    int (*remove)(const char* name);                 // 0 done, else -1 with errno set
    // What a name is and who may write it; a table that names only the calls above keeps
    // the real ones for these.
    int (*stat)(const char* name, PcFileStatus* status) = pc_stat; // 0, else -1 with errno
    int (*chmod)(const char* name, unsigned mode) = pc_chmod;      // 0 done, else -1
    int (*writable)(const char* name) = pc_writable;               // 1 when we may write it
    unsigned (*umask)(unsigned mask) = pc_umask;                   // the mask before
};

// The table in use; fileOpsDefault holds the real calls.
extern FileOps fileOps;
extern const FileOps fileOpsDefault;
