/*
 * Scans text for the configuration readers and writes their diagnostics. Errors and warnings go
 * through report(), which counts them, while notes are written uncounted. The output stream and
 * the count are globals shared by all callers. The scanner leaves its result unread in the one
 * byte TextStream takes back, so a caller must read that byte before pushing back another.
 */
#include "config/parse.h"

#include "config/TextStream.h"

namespace {
FILE* g_diagnostics = nullptr; // null: the standard error stream
int g_reported = 0;

FILE* diagnostics() {
    return g_diagnostics ? g_diagnostics : stderr;
}

void report(const char* lead, int line, const char* format, const char* argument) {
    FILE* out = diagnostics();
    ++g_reported;
    fprintf(out, "%s, line %d: ", lead, line);
    // Put the argument in by hand: the format is never handed to printf, so a stray '%' in a
    // format or an argument cannot be misread.
    for (const char* p = format; *p; ++p) {
        // Without an argument a "%s" is written as it stands; with one, every "%s" is replaced by
        // it.
        if (argument && p[0] == '%' && p[1] == 's') {
            fputs(argument, out);
            ++p;
        } else {
            fputc(*p, out);
        }
    }
    fputc('\n', out);
    fflush(out);
}
} // namespace

void parseError(int line, const char* format, const char* argument) {
    report("Error", line, format, argument);
}

void parseWarning(int line, const char* format, const char* argument) {
    report("Warning", line, format, argument);
}

void parseNote(const char* text) {
    FILE* out = diagnostics();
    fprintf(out, "%s\n", text);
    fflush(out);
}

int parseDiagnosticCount() {
    return g_reported;
}

void setDiagnosticStream(FILE* stream) {
    g_diagnostics = stream;
}

int skipWhitespace(TextStream* stream, int& line, int countNewlines) {
    if (!stream) return -1;
    for (;;) {
        int c = stream->get();
        if (c == TextStream::End) return -1;
        if (c == ' ' || c == '\t') continue;
        if (c == '\n') {
            if (!countNewlines) {
                // Left unread, the newline is not added to line here: counting it falls to the
                // caller.
                stream->unget(c);
                return c;
            }
            ++line;
            continue;
        }
        if (!isPrintable(c)) {
            parseWarning(line, "unprintable character in whitespace");
            continue;
        }
        stream->unget(c);
        return c;
    }
}

int skipLine(TextStream* stream, std::string& quoted) {
    quoted.clear();
    for (;;) {
        int c = stream->get();
        if (c == TextStream::End) return 0;
        if (c == '\n') return 1;
        // With parseFieldLimit at 100, a line of 250 characters is consumed whole but only its
        // first 99 are kept.
        if (quoted.size() < static_cast<size_t>(parseFieldLimit - 1))
            quoted += static_cast<char>(c);
    }
}
