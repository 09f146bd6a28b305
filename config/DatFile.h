// DatFile: a read-only table of comma-separated records, one a line (game.dat, modem.dat).
// The object is its own current row; read it with field() and count().
#pragma once
#include "config/CsvRecord.h"

#include <memory>
#include <string>

class DatFile : public CsvRecord {
  public:
    explicit DatFile(const char* name);
    ~DatFile();

    // Opens the file for reading: 1 when it is open, 0 when it cannot be opened or is not a
    // regular file.
    [[nodiscard]] int open();
    // Whether reading met a fault rather than the end of the file: the rows are not all there.
    bool failed() const;
    // Reads the next record into the row: 0 a row was read; -1 the end of the file; 1 a
    // record in error was reported (the row holds the fields read before the error).
    [[nodiscard]] int next();
    // Searches the whole file, from the top, for the first row whose field at column equals
    // key: 1 found (that row stays current), 0 not found or the file cannot be searched.
    [[nodiscard]] int find(int column, const String& key);

    const char* name() const { return m_name.c_str(); }
    int line() const { return m_line; }
    // Why the last open() failed; "" until one has.
    const char* message() const { return m_message.c_str(); }

  private:
    String m_name;
    std::unique_ptr<TextStream> m_file;
    int m_line = 1;
    std::string m_message;
};
