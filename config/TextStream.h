// TextStream: a file read as text. A line ends in LF, CR LF or CR alone, and each reads as
// one newline, so files edited on either side of the fence (or on an old Mac) read alike; a
// Ctrl-Z byte ends the file, as it does for the DOS runtime. The same reader runs over a block
// of memory, which lets the parsers be driven without files.
#pragma once
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class TextStream {
  public:
    static constexpr int End = -1; // what get() gives once the text is over
    // The longest file open() takes. The settings files are a few kilobytes; one of many
    // megabytes is a mistake or an attack, and would only fill the memory.
    static constexpr long Limit = 8L << 20;

    // Reads length bytes at data, which the caller keeps alive; nothing is copied.
    TextStream(const char* data, size_t length);
    ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    // Opens a regular file of at most Limit bytes for reading; empty when it cannot be opened,
    // is something else (a directory, a pipe, a device) or is longer, with why saying which
    // when given.
    static std::unique_ptr<TextStream> open(const char* name, std::string* why = nullptr);
    // "N bytes, more than the 8 MB a settings file may hold": why a file of size is refused.
    static std::string tooLong(long long size);

    // The next byte (0 to 255), or End; every line end is one '\n'. Bytes after a Ctrl-Z are
    // never seen.
    int get() {
        // Most bytes are none of the special cases: those take the long way.
        if (m_pushed == End && m_ahead == End && !m_ended && m_position < m_length) {
            int c = m_data[m_position];
            if (c != '\r' && c != 0x1a) {
                ++m_position;
                return c;
            }
        }
        return getSpecial();
    }
    // Pushes one byte back; the next get() returns it. Only one byte is kept.
    void unget(int c);
    // Back to the first byte: 0 done, -1 the file cannot seek.
    [[nodiscard]] int rewind();
    // Whether the file reported a read error (a directory, a device fault) rather than its end.
    bool failed() const { return m_failed; }

  private:
    explicit TextStream(FILE* file);
    int getSpecial();
    int rawGet();
    bool refill();

    FILE* m_file = nullptr;                    // owned; null for a memory stream
    std::unique_ptr<unsigned char[]> m_buffer; // a file's bytes read ahead, in large reads
    size_t m_capacity = 0;                     // the buffer's size
    const unsigned char* m_data = nullptr;     // the memory, or the file's buffer
    size_t m_length = 0;                       // bytes at m_data
    size_t m_position = 0;                     // the next byte there
    int m_pushed = End;                        // the byte given back by unget(), End for none
    int m_ahead = End;    // the byte read after a CR to see whether an LF follows, End for none
    bool m_ended = false; // a Ctrl-Z or the end was met: stay at the end
    bool m_failed = false;
};
