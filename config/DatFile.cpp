/*
 * Reads and searches a table record by record, with the object itself as the row. A successful
 * open() must come before next() or find(), and both clear the row first because read() appends.
 * They share one stream, so next() after a match goes on with the record behind it.
 */
#include "config/DatFile.h"

#include "config/TextStream.h"
#include "config/parse.h"

DatFile::DatFile(const char* name) : m_name(name ? name : "") {}

DatFile::~DatFile() = default;

int DatFile::open() {
    std::string why;
    m_file = TextStream::open(m_name.c_str(), &why);
    m_line = 1;
    m_message = m_file ? "" : std::string("cannot open ") + m_name.c_str() + ": " + why;
    return m_file ? 1 : 0;
}

bool DatFile::failed() const {
    return m_file && m_file->failed();
}

int DatFile::next() {
    clear();
    return read(m_file.get(), m_line);
}

int DatFile::find(int column, const String& key) {
    clear();
    m_line = 1;
    if (!m_file) {
        parseError(0, "cannot read dat source");
        return 0;
    }
    if (m_file->rewind() != 0) {
        parseError(0, "cannot seek to start of dat source");
        return 0;
    }
    for (;;) {
        // A record in error is compared too: it holds the fields read before the error.
        if (read(m_file.get(), m_line) == -1) {
            clear();
            return 0;
        }
        // A row too short to have the column is passed over, since field() then returns 0.
        String value;
        if (field(column, value) && value == key) return 1;
        clear();
    }
}
