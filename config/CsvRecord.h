// CsvRecord: the fields of one comma-separated record, in order. It holds a key's values
// while an INI file is read, and the current row of a DAT table.
#pragma once
#include "base/String.h"

class TextStream;

class CsvRecord : public StringArray {
  public:
    // Appends the fields of the next record (it does not clear first). 0 a record was read,
    // also a last one that the end of the text ended instead of a newline; -1 the text was
    // over before the record began; 1 an error was reported.
    [[nodiscard]] int read(TextStream* stream, int& line);
    // The same into a key's values, with each field's text made in pool.
    [[nodiscard]] static int readInto(StringList& fields, TextStream* stream, int& line,
                                      StringPool& pool);

    // Copies field index into out: 1 when it exists, else 0 with out unchanged.
    [[nodiscard]] int field(int index, String& out) const;
};
