#include "config/CsvRecord.h"

#include "config/TextStream.h"
#include "config/parse.h"

#include <string>

namespace {

// Reads what is left of a line in error so that the next record starts on the next line.
// The line counter moves on only when a newline really went by: a number that ran ahead
// would put every later diagnostic on the wrong line.
void skipRest(TextStream* stream, int& line) {
    std::string ignored;
    if (skipLine(stream, ignored)) ++line;
}

int fail(int& line, const char* text, int consumedNewline) {
    parseError(line, text);
    if (consumedNewline) ++line;
    return 1;
}

// The one reader behind both lists: make turns a field's characters into its String.
template <typename List, typename Make>
int readFields(List& fields, TextStream* stream, int& line, Make make) {
    if (!stream) {
        parseError(line, "cannot read csv source file");
        return 1;
    }
    std::string text;     // the field being read
    bool quoted = false;  // inside an opening double quote
    bool started = false; // a character of the record has been read
    // The end of the text ends a last line as its newline would: a file saved without one
    // (or with a Ctrl-Z behind it) keeps its last record. Only a record not begun is none.
    auto lineEnd = [](int c) { return c == '\n' || c == TextStream::End; };
    auto finishField = [&]() {
        // A record that cannot keep its fields is as good as unread; memory is all it lacks.
        if (!appendDoubling(fields, make(text.data(), static_cast<int32_t>(text.size()))))
            return false;
        text.clear();
        return true;
    };
    for (;;) {
        int c = stream->get();
        if (c == TextStream::End && !started) return -1;
        started = true;
        if (lineEnd(c)) {
            if (quoted) return fail(line, "missing closing string quote", 1);
            if (!finishField()) return fail(line, "out of memory", 1);
            ++line;
            return 0;
        }
        if (c == ',') {
            if (quoted) {
                text += ',';
            } else if (!finishField()) {
                skipRest(stream, line);
                return 1;
            }
        } else if (c == '"' && !quoted && text.empty()) {
            quoted = true;
        } else if (c == '"' && quoted && text.empty()) {
            // Right after the opening quote: a doubled quote, or the close of an empty field.
            int next = stream->get();
            if (next == '"') {
                text += '"';
            } else if (next == ',' || lineEnd(next)) {
                quoted = false;
                stream->unget(next);
            } else {
                int before = line;
                skipRest(stream, line);
                parseError(before, "missing quoted quote");
                return 1;
            }
        } else if (c == '"') {
            int next = stream->get();
            if (next == '"') {
                text += '"';
            } else if (quoted && (next == ',' || lineEnd(next))) {
                quoted = false;
                stream->unget(next);
            } else if (next == ',' || lineEnd(next)) {
                return fail(line, "missing quoted quote", lineEnd(next));
            } else {
                const char* problem =
                    quoted ? "missing closing string quote" : "missing quoted quote";
                int before = line;
                skipRest(stream, line);
                parseError(before, problem);
                return 1;
            }
        } else if (c != 0) {
            // A NUL cannot live in a String; the field keeps the bytes around it.
            text += static_cast<char>(c);
        }
        if (text.size() > static_cast<size_t>(parseFieldLimit)) {
            int before = line;
            skipRest(stream, line);
            parseError(before, "field longer than 100 characters");
            return 1;
        }
    }
}
} // namespace

int CsvRecord::field(int index, String& out) const {
    if (index < 0 || index >= count()) return 0;
    out = *at(index);
    return 1;
}

int CsvRecord::read(TextStream* stream, int& line) {
    return readFields(*this, stream, line,
                      [](const char* data, int32_t length) { return String(data, length); });
}

int CsvRecord::readInto(StringList& fields, TextStream* stream, int& line, StringPool& pool) {
    return readFields(fields, stream, line, [&pool](const char* data, int32_t length) {
        return pool.make(data, length);
    });
}
