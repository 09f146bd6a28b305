#include "config/IniFile.h"

#include "config/CsvRecord.h"
#include "config/SafeFile.h"
#include "config/TextStream.h"
#include "config/fileops.h"
#include "config/parse.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// The file is divided as: the reader (key lines, sections, the file), the writer with its
// check that what it writes reads back, then the lookups, the setters and the cursor.

namespace {
bool isLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isNameCharacter(int c) {
    return isLetter(c) || (c >= '0' && c <= '9') || c == ' ' || c == '_' || c == '&';
}

String makeString(StringPool& pool, const std::string& text) {
    return pool.make(text.data(), static_cast<int32_t>(text.size()));
}

// --- Reading ---------------------------------------------------------------------------------

// One key line, with the stream where a key may stand. 0 a key was read into key; 1 the
// section is over (a header follows, or the line was in error); -1 the file is over.
int parseKey(TextStream* stream, int& line, StringPool& pool, std::unique_ptr<IniKey>& key) {
    std::string rest;
    int c = skipWhitespace(stream, line);
    while (c == ';') {
        // A comment is skipped whole, however long: no part of it may turn into a key.
        skipLine(stream, rest);
        ++line;
        c = skipWhitespace(stream, line);
    }
    if (c == TextStream::End) return -1;
    if (c == '[') return 1;
    if (!isLetter(c)) {
        skipLine(stream, rest);
        parseError(line, "expected value name, got(%s)", rest.c_str());
        ++line;
        return 1;
    }
    std::string name;
    for (c = stream->get(); isNameCharacter(c); c = stream->get()) {
        if (name.size() == static_cast<size_t>(parseFieldLimit)) {
            stream->unget(c);
            int consumed = skipLine(stream, rest);
            parseError(line, "value name longer than 100 characters");
            line += consumed;
            return 1;
        }
        name += static_cast<char>(c);
    }
    stream->unget(c);
    c = skipWhitespace(stream, line, 0);
    if (c == '\n') {
        parseError(line, "expected '=', got(NEWLINE)");
        return 1;
    }
    if (c == TextStream::End) {
        parseError(line, "expected '=', got(EOF)");
        return 1;
    }
    if (c != '=') {
        char text[2] = {static_cast<char>(c), '\0'};
        parseError(line, "expected '=', got(%s)", text);
        return 1;
    }
    (void)stream->get();
    // The name is made in place: a default name would cost an empty text of its own first.
    std::unique_ptr<IniKey> made(new IniKey{makeString(pool, name), {}});
    int result = CsvRecord::readInto(made->values, stream, line, pool);
    if (result == 1) return 1;
    // Result -1: the file ends right after the '=', which reads as the line "key=" would,
    // with one empty value.
    if (result == -1 && !appendDoubling(made->values, pool.make("", 0))) return 1;
    key = std::move(made);
    return 0;
}

// One section with its keys. 0 a section was read; 1 the header was in error (the section is
// dropped); -1 the file is over.
int parseSection(TextStream* stream, int& line, StringPool& pool,
                 std::unique_ptr<IniSection>& section) {
    int c = skipWhitespace(stream, line);
    if (c == TextStream::End) return -1;
    if (c != '[') {
        std::string rest;
        skipLine(stream, rest);
        parseError(line, "expected section name, got(%s)", rest.c_str());
        ++line;
        return 1;
    }
    (void)stream->get();
    int headerLine = line;
    bool tooLong = false;
    std::string name;
    for (c = stream->get(); c != ']' && c != '\n' && c != TextStream::End; c = stream->get()) {
        if (!isPrintable(c)) continue; // dropped silently, as the format says
        if (name.size() == static_cast<size_t>(parseFieldLimit))
            tooLong = true;
        else
            name += static_cast<char>(c);
    }
    if (c == '\n') ++line;
    if (tooLong) {
        parseError(headerLine, "section name longer than 100 characters");
        return 1;
    }
    if (name.empty()) {
        parseError(headerLine, "null section name");
        return 1;
    }
    auto made = std::make_unique<IniSection>();
    made->name = makeString(pool, name);
    for (;;) {
        std::unique_ptr<IniKey> key;
        if (parseKey(stream, line, pool, key) != 0) break;
        if (!appendDoubling(made->keys, key.get())) break;
        key.release();
    }
    section = std::move(made);
    return 0;
}

// --- Writing ---------------------------------------------------------------------------------

bool needsQuotes(const char* value) {
    return strpbrk(value, ", \t\"") != nullptr;
}

void formatValue(std::string& out, const char* value) {
    if (!needsQuotes(value)) {
        out += value;
        return;
    }
    out += '"';
    for (const char* p = value; *p; ++p) {
        if (*p == '"') out += '"';
        out += *p;
    }
    out += '"';
}

bool readableSectionName(const char* name) {
    size_t n = strlen(name);
    if (n == 0 || n > static_cast<size_t>(parseFieldLimit)) return false;
    for (const char* p = name; *p; ++p) {
        if (!isPrintable(static_cast<unsigned char>(*p)) || *p == ']') return false;
    }
    return true;
}

bool readableKeyName(const char* name) {
    size_t n = strlen(name);
    if (n == 0 || n > static_cast<size_t>(parseFieldLimit) || !isLetter(name[0])) return false;
    for (const char* p = name; *p; ++p) {
        if (!isNameCharacter(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

// Why a value would not read back, or null when it would.
const char* valueProblem(const char* value) {
    if (strlen(value) > static_cast<size_t>(parseFieldLimit))
        return "is longer than 100 characters";
    if (strpbrk(value, "\r\n")) return "holds a line break";
    if (strchr(value, 0x1a)) return "holds a Ctrl-Z, which ends a text file";
    return nullptr;
}

std::string systemError(int error) {
    return error ? strerror(error) : "unknown error";
}

// Leading blanks, an optional sign, then digits up to the first other character; 0 when
// there are none. Clamped instead of overflowing.
long decimalValue(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        int digit = *p - '0';
        if (negative) {
            value = value < (LONG_MIN + digit) / 10 ? LONG_MIN : value * 10 - digit;
        } else {
            value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
        }
    }
    return value;
}
} // namespace

IniFile::IniFile(const char* name) : m_name(name ? name : "") {}

IniFile::~IniFile() = default;

int IniFile::read() {
    std::string why;
    m_file = TextStream::open(m_name.c_str(), &why);
    if (!m_file) {
        m_message = std::string("cannot open ") + m_name.c_str() + ": " + why;
        return 1;
    }
    const int before = m_sections.count();
    const int reported = parseDiagnosticCount();
    parse(m_file.get());
    m_diagnostics += parseDiagnosticCount() - reported;
    // A file that could not be read to its end must not be taken for the whole file: written
    // back, it would lose everything after the fault.
    bool failed = m_file->failed();
    int error = errno;
    m_file.reset();
    if (failed) {
        while (m_sections.count() > before) m_sections.removeAt(m_sections.count() - 1);
        m_message = std::string("error reading ") + m_name.c_str() + ": " + systemError(error);
        return 1;
    }
    return 0;
}

int IniFile::parse(TextStream* stream) {
    // The names and values share a few blocks instead of taking an allocation each.
    StringPool pool;
    for (;;) {
        std::unique_ptr<IniSection> section;
        int result = parseSection(stream, m_line, pool, section);
        if (result == -1) break;
        if (result == 0 && appendDoubling(m_sections, section.get())) section.release();
    }
    return 0;
}

std::string IniFile::text() const {
    std::string out;
    for (int s = 0; s < m_sections.count(); ++s) {
        const IniSection* section = m_sections.at(s);
        out += '[';
        out += section->name.c_str();
        out += "]\n";
        for (int k = 0; k < section->keys.count(); ++k) {
            const IniKey* key = section->keys.at(k);
            out += "  ";
            out += key->name.c_str();
            out += '=';
            for (int v = 0; v < key->values.count(); ++v) {
                if (v) out += ',';
                formatValue(out, key->values.at(v)->c_str());
            }
            out += '\n';
        }
    }
    return out;
}

void IniFile::print(FILE* stream) const {
    std::string out = text();
    fwrite(out.data(), 1, out.size(), stream);
}

bool IniFile::validKeyName(const char* name) {
    return name && readableKeyName(name);
}

int IniFile::checkWritable() {
    const std::string file = std::string(m_name.c_str()) + ": ";
    for (int s = 0; s < m_sections.count(); ++s) {
        const IniSection* section = m_sections.at(s);
        const char* sectionName = section->name.c_str();
        if (!readableSectionName(sectionName)) {
            m_message = file + "section name \"" + sectionName +
                        "\" cannot be written: a section name is 1 to 100 printable characters "
                        "without ']'";
            return 1;
        }
        for (int k = 0; k < section->keys.count(); ++k) {
            const IniKey* key = section->keys.at(k);
            const char* keyName = key->name.c_str();
            if (!readableKeyName(keyName)) {
                m_message = file + "key name \"" + keyName + "\" in section [" + sectionName +
                            "] cannot be written: a key name begins with a letter and holds "
                            "only letters, digits, blanks, '_' and '&', at most 100 of them";
                return 1;
            }
            for (int v = 0; v < key->values.count(); ++v) {
                if (const char* problem = valueProblem(key->values.at(v)->c_str())) {
                    m_message = file + "value " + std::to_string(v) + " of key \"" + keyName +
                                "\" in section [" + sectionName + "] cannot be written: it " +
                                problem;
                    return 1;
                }
            }
        }
    }
    return 0;
}

int IniFile::write() {
    m_message.clear();
    m_backup.clear();
    // Refuse before touching anything: a file the reader cannot give back is a file lost.
    if (checkWritable()) return 1;
    const std::string name = m_name.c_str();
    // A file the next read would refuse as too long is as lost as one never written.
    const std::string body = text();
    if (body.size() > size_t(TextStream::Limit)) {
        m_message =
            name + " would be " + TextStream::tooLong((long long)body.size()) + ": not rewritten";
        return 1;
    }
    // A link stays a link: the file it points to is the one rewritten, its copies beside it.
    std::string target = name;
    if (char* real = realpath(name.c_str(), nullptr)) {
        target = real;
        free(real);
    }
    PcFileStatus st;
    const bool exists = fileOps.stat(target.c_str(), &st) == 0;
    if (exists && !st.regular) {
        m_message = name + " is not a regular file: not rewritten";
        return 1;
    }
    // Replacing it would take the write protection for nothing: the owner made it read-only.
    if (exists && ((st.mode & 0222) == 0 || !fileOps.writable(target.c_str()))) {
        m_message = name + " is read-only: not rewritten";
        return 1;
    }
    // Every copy has its final bits from the moment it exists: a file kept private (users.ini
    // holds passwords) is never readable by others, not even between two calls.
    const unsigned perms = m_mode ? m_mode : exists ? st.mode : newFilePermissions();
    // What the reader could not make out is not written back: keep the old file to recover
    // it from.
    std::string backup;
    if (exists && m_diagnostics > 0) {
        backup = siblingName(target, "bak", "ba~");
        if (fileCopy(target.c_str(), backup.c_str(), perms) != 0) {
            m_message = "cannot keep the old " + name + " as " + backup + ": " +
                        systemError(errno) + "; not rewritten";
            return 1;
        }
    }
    const std::string temp = siblingName(target, "tmp", "tm~");
    (void)fileOps.remove(temp.c_str());
    FILE* file = fileOps.open(temp.c_str(), "wb", perms);
    if (!file) {
        m_message = "cannot create " + temp + ": " + systemError(errno);
        return 1;
    }
    int error = 0;
    if (fileOps.write(body.data(), 1, body.size(), file) != body.size()) error = errno;
    // A full disk often shows only here, when the buffer is flushed.
    if (fileOps.close(file) != 0 && !error) error = errno ? errno : EIO;
    if (error) {
        (void)fileOps.remove(temp.c_str());
        m_message = "error writing " + temp + ": " + systemError(error);
        return 1;
    }
    // One rename: the name holds the old file or the new one, whole, at every moment.
    if (fileOps.rename(temp.c_str(), target.c_str()) != 0) {
        error = errno;
        (void)fileOps.remove(temp.c_str());
        m_message = "cannot replace " + name + ": " + systemError(error);
        return 1;
    }
    // The file now holds what was read: a later write has nothing more to keep.
    m_diagnostics = 0;
    if (!backup.empty()) {
        m_backup = backup;
        parseNote((name + " did not read cleanly: the old file is kept as " + backup).c_str());
    }
    return 0;
}

// --- Lookups ---------------------------------------------------------------------------------

IniSection* IniFile::findSectionEntry(const char* name) const {
    for (int s = 0; s < m_sections.count(); ++s) {
        if (strcmp(m_sections.at(s)->name.c_str(), name) == 0) return m_sections.at(s);
    }
    return nullptr;
}

IniKey* IniFile::findKeyEntry(const IniSection* section, const char* key) {
    for (int k = 0; k < section->keys.count(); ++k) {
        if (strcmp(section->keys.at(k)->name.c_str(), key) == 0) return section->keys.at(k);
    }
    return nullptr;
}

int IniFile::lookup(const char* section, const char* key, int index, const String*& value) const {
    value = nullptr;
    if (index < 0) return -1;
    const IniSection* found = findSectionEntry(section ? section : "");
    if (!found) return 1;
    const IniKey* entry = findKeyEntry(found, key ? key : "");
    if (!entry) return 2;
    if (index >= entry->values.count()) return 3;
    value = entry->values.at(index);
    return 0;
}

int IniFile::getString(const char* section, const char* key, String& out) {
    return getString(section, key, 0, out);
}

int IniFile::getString(const char* section, const char* key, int index, String& out) {
    out = "";
    const String* value;
    int result = lookup(section, key, index, value);
    if (result == 0) out = *value;
    return result;
}

int IniFile::getLong(const char* section, const char* key, long& out) {
    return getLong(section, key, 0, out);
}

int IniFile::getLong(const char* section, const char* key, int index, long& out) {
    const String* value;
    int result = lookup(section, key, index, value);
    out = result == 0 ? decimalValue(value->c_str()) : 0;
    return result;
}

int IniFile::getDouble(const char* section, const char* key, double& out) {
    return getDouble(section, key, 0, out);
}

int IniFile::getDouble(const char* section, const char* key, int index, double& out) {
    const String* value;
    int result = lookup(section, key, index, value);
    out = result == 0 ? strtod(value->c_str(), nullptr) : 0.0;
    return result;
}

int IniFile::hasKey(const char* section, const char* key) {
    long ignored;
    int result = getLong(section, key, 0, ignored);
    return result == 0 || result == 3;
}

// --- Setting ---------------------------------------------------------------------------------

int IniFile::setString(const char* section, const char* key, const char* value) {
    return setString(section, key, 0, value);
}

int IniFile::setString(const char* section, const char* key, int index, const char* value) {
    if (index < 0) return -1;
    section = section ? section : "";
    key = key ? key : "";
    value = value ? value : "";
    auto makeKey = [&]() {
        auto made = std::make_unique<IniKey>();
        made->name = key;
        for (int i = 0; i < index; ++i) {
            if (!made->values.append(String(""))) return std::unique_ptr<IniKey>();
        }
        if (!made->values.append(String(value))) return std::unique_ptr<IniKey>();
        return made;
    };
    IniSection* found = findSectionEntry(section);
    if (!found) {
        auto made = std::make_unique<IniSection>();
        made->name = section;
        auto madeKey = makeKey();
        if (!madeKey || !made->keys.append(madeKey.get())) return -1;
        madeKey.release();
        if (!m_sections.append(made.get())) return -1;
        made.release();
        return 1;
    }
    IniKey* entry = findKeyEntry(found, key);
    if (!entry) {
        auto madeKey = makeKey();
        if (!madeKey || !found->keys.append(madeKey.get())) return -1;
        madeKey.release();
        return 2;
    }
    if (index < entry->values.count()) {
        *entry->values.at(index) = value;
        return 0;
    }
    while (entry->values.count() < index) {
        if (!entry->values.append(String(""))) return -1;
    }
    if (!entry->values.append(String(value))) return -1;
    return 3;
}

int IniFile::setLong(const char* section, const char* key, long value) {
    return setLong(section, key, 0, value);
}

int IniFile::setLong(const char* section, const char* key, int index, long value) {
    char text[32];
    snprintf(text, sizeof text, "%ld", value);
    return setString(section, key, index, text);
}

int IniFile::setDouble(const char* section, const char* key, double value) {
    return setDouble(section, key, 0, value);
}

int IniFile::setDouble(const char* section, const char* key, int index, double value) {
    // Six decimals as a rule; a number too large for that to stay short keeps all its
    // digits in exponent form instead, which reads back the same.
    char text[400];
    int n = snprintf(text, sizeof text, "%lf", value);
    if (n < 0 || n > 19) snprintf(text, sizeof text, "%.17g", value);
    return setString(section, key, index, text);
}

// --- The cursor and removal ------------------------------------------------------------------

int IniFile::findSection(const char* name) {
    m_currentKey = -1;
    for (int s = 0; s < m_sections.count(); ++s) {
        if (strcmp(m_sections.at(s)->name.c_str(), name ? name : "") == 0) {
            m_currentSection = s;
            return 0;
        }
    }
    m_currentSection = -1;
    return 1;
}

int IniFile::nextKey(String& name) {
    name = "";
    if (m_currentSection < 0 || m_currentSection >= m_sections.count()) return 1;
    const IniSection* section = m_sections.at(m_currentSection);
    if (m_currentKey + 1 >= section->keys.count()) return 2;
    ++m_currentKey;
    name = section->keys.at(m_currentKey)->name;
    return 0;
}

int IniFile::keyValue(int index, String& value) {
    value = "";
    if (m_currentSection < 0 || m_currentSection >= m_sections.count()) return 1;
    const IniSection* section = m_sections.at(m_currentSection);
    if (m_currentKey < 0 || m_currentKey >= section->keys.count()) return 2;
    const IniKey* key = section->keys.at(m_currentKey);
    if (index < 0 || index >= key->values.count()) return 3;
    value = *key->values.at(index);
    return 0;
}

int IniFile::removeSection(const char* name) {
    for (int s = 0; s < m_sections.count(); ++s) {
        if (strcmp(m_sections.at(s)->name.c_str(), name ? name : "") == 0) {
            m_sections.removeAt(s);
            m_currentSection = m_currentKey = -1;
            return 0;
        }
    }
    return 1;
}

int IniFile::removeKey(const char* section, const char* key) {
    IniSection* found = findSectionEntry(section ? section : "");
    if (!found) return 1;
    for (int k = 0; k < found->keys.count(); ++k) {
        if (strcmp(found->keys.at(k)->name.c_str(), key ? key : "") == 0) {
            found->keys.removeAt(k);
            m_currentSection = m_currentKey = -1;
            return 0;
        }
    }
    return 2;
}
