// Any bytes as a comma-separated table: every record read ends, no field is longer than the
// limit or holds a line end, and the reader always gets to the end of the text.
#include "config/CsvRecord.h"
#include "config/TextStream.h"
#include "config/parse.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = [] {
        FILE* f = fopen("/dev/null", "w");
        setDiagnosticStream(f);
        return f;
    }();
    (void)sink;

    TextStream stream(reinterpret_cast<const char*>(data), size);
    CsvRecord record;
    int line = 1;
    // Each read consumes at least one byte, so size + 1 reads always reach the end.
    for (size_t reads = 0;; ++reads) {
        if (reads > size + 1) abort();
        record.clear();
        int result = record.read(&stream, line);
        if (result < -1 || result > 1) abort();
        for (int i = 0; i < record.count(); ++i) {
            const String* field = record.at(i);
            if (field->length() > parseFieldLimit) abort();
            if (strchr(field->c_str(), '\n') || strchr(field->c_str(), '\r')) abort();
        }
        if (line < 1 || static_cast<size_t>(line) > size + 1) abort();
        if (result == -1) break;
    }
    return 0;
}
