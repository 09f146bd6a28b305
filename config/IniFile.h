// IniFile: an INI text file in memory. Named sections of keys, each key holding a list of
// string values written as one comma-separated record on its line. Used whole: construct it
// with a file name, read it, query or change it in memory, write it back whole.
//
// Results are small codes: lookups give 0 found, 1 no such section (or file), 2 no such key,
// 3 no such value, -1 a negative index; setting gives 0 replaced, 3 appended, 2 key added,
// 1 section added.
#pragma once
#include "base/String.h"

#include <cstdio>
#include <memory>
#include <string>

class TextStream;

struct IniKey {
    String name;
    StringList values; // value 0 first
};

struct IniSection {
    String name;
    PtrList<IniKey> keys{5, 5}; // in file order
};

class IniFile {
  public:
    explicit IniFile(const char* name);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses the whole file, appending its sections; diagnostics go to the standard error
    // stream and do not change the result. 0 read; 1 the file cannot be opened or read to its
    // end (nothing changes then, and message() says why).
    [[nodiscard]] int read();
    // The same over a stream that is already open (the file reader, and tests and fuzzers).
    int parse(TextStream* stream);

    // Rewrites the file whole through a temporary copy beside it, which replaces the old file
    // only once every byte is written and closed; on any failure the old file is left as it
    // was. Names and values that the reader could not give back are refused before anything
    // is touched. A symbolic link stays: the file it points to is rewritten. A file that is
    // not writeable is refused. When the reads reported errors or warnings, the old file is
    // first copied to a backup beside it, and a line on the diagnostics' stream says so.
    // 0 written; 1 not written, with message() saying why.
    [[nodiscard]] int write();
    // The permission bits write() gives the file, its temporary copy and its backup, each
    // from the moment it exists; 0 (the default) keeps those of the old file, or gives a new
    // file 0666 less the umask.
    void setPermissions(unsigned mode) { m_mode = mode; }
    // Writes every section to a stream already open.
    void print(FILE* stream) const;
    // The text write() would put in the file.
    std::string text() const;
    // 0 when every name and value can be written and read back; else 1, with message() set.
    [[nodiscard]] int checkWritable();
    // Whether a name can be a key that reads back: a letter, then letters, digits, blanks,
    // '_' and '&', at most 100 of them. Callers that make keys of names they were given (a
    // player's nickname, a game's name) ask first, so that one name cannot fail a write.
    static bool validKeyName(const char* name);
    // Why the last read or write failed; "" until one has.
    const char* message() const { return m_message.c_str(); }
    // Errors and warnings the reads reported since the last write.
    int diagnostics() const { return m_diagnostics; }
    // The backup the last write kept of the old file, or "".
    const char* backup() const { return m_backup.c_str(); }

    [[nodiscard]] int getString(const char* section, const char* key, String& out);
    [[nodiscard]] int getString(const char* section, const char* key, int index, String& out);
    [[nodiscard]] int getLong(const char* section, const char* key, long& out);
    [[nodiscard]] int getLong(const char* section, const char* key, int index, long& out);
    [[nodiscard]] int getDouble(const char* section, const char* key, double& out);
    [[nodiscard]] int getDouble(const char* section, const char* key, int index, double& out);

    [[nodiscard]] int setString(const char* section, const char* key, const char* value);
    [[nodiscard]] int setString(const char* section, const char* key, int index, const char* value);
    [[nodiscard]] int setLong(const char* section, const char* key, long value);
    [[nodiscard]] int setLong(const char* section, const char* key, int index, long value);
    [[nodiscard]] int setDouble(const char* section, const char* key, double value);
    [[nodiscard]] int setDouble(const char* section, const char* key, int index, double value);

    // 1 when the key exists, also with no values; else 0.
    int hasKey(const char* section, const char* key);

    // The iteration cursor: findSection puts it before the first key of a section.
    [[nodiscard]] int findSection(const char* name);
    [[nodiscard]] int nextKey(String& name);
    [[nodiscard]] int keyValue(int index, String& value);

    // Both leave the iteration cursor on no section.
    [[nodiscard]] int removeSection(const char* name);
    [[nodiscard]] int removeKey(const char* section, const char* key);

    const char* name() const { return m_name.c_str(); }
    int line() const { return m_line; }
    int sectionCount() const { return m_sections.count(); }
    const IniSection* section(int i) const { return m_sections.at(i); }
    // The first section of the name; null when there is none.
    const IniSection* sectionNamed(const char* name) const { return findSectionEntry(name); }

  private:
    IniSection* findSectionEntry(const char* name) const;
    static IniKey* findKeyEntry(const IniSection* section, const char* key);
    int lookup(const char* section, const char* key, int index, const String*& value) const;

    String m_name;
    std::unique_ptr<TextStream> m_file; // open only while read() runs
    int m_line = 1;                     // carried on by further reads
    PtrList<IniSection> m_sections{10, 10};
    int m_currentSection = -1;
    int m_currentKey = -1;
    std::string m_message;
    int m_diagnostics = 0;
    std::string m_backup;
    unsigned m_mode = 0;
};
