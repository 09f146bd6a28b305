#include "config/fileops.h"

#include <cstdio>

namespace {
FILE* realOpen(const char* name, const char* mode) {
    return fopen(name, mode);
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

const FileOps fileOpsDefault = {realOpen, realWrite, realClose, realRename, realRemove};
FileOps fileOps = fileOpsDefault;
