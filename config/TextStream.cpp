#include "config/TextStream.h"

namespace {
constexpr int CarriageReturn = '\r';
constexpr int CtrlZ = 0x1a;
} // namespace

TextStream::TextStream(const char* data, size_t length)
    : m_data(reinterpret_cast<const unsigned char*>(data)), m_length(data ? length : 0) {}

TextStream::TextStream(FILE* file) : m_file(file) {}

TextStream::~TextStream() {
    if (m_file) fclose(m_file);
}

std::unique_ptr<TextStream> TextStream::open(const char* name) {
    if (!name) return nullptr;
    // Binary mode: the line ends are undone here, the same on every host.
    FILE* file = fopen(name, "rb");
    if (!file) return nullptr;
    return std::unique_ptr<TextStream>(new TextStream(file));
}

int TextStream::rawGet() {
    if (m_file) {
        int c = fgetc(m_file);
        if (c != EOF) return c;
        if (ferror(m_file)) m_failed = true;
        return End;
    }
    if (m_position >= m_length) return End;
    return m_data[m_position++];
}

int TextStream::get() {
    if (m_pushed != End) {
        int c = m_pushed;
        m_pushed = End;
        return c;
    }
    if (m_ended) return End;
    for (;;) {
        int c = rawGet();
        if (c == CarriageReturn) continue;
        if (c == End || c == CtrlZ) {
            m_ended = true;
            return End;
        }
        return c;
    }
}

void TextStream::unget(int c) {
    if (c != End) m_pushed = c & 0xff;
}

int TextStream::rewind() {
    m_pushed = End;
    m_ended = false;
    m_failed = false;
    if (m_file) {
        if (fseek(m_file, 0, SEEK_SET) != 0) return -1;
        clearerr(m_file);
        return 0;
    }
    m_position = 0;
    return 0;
}
