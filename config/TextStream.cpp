#include "config/TextStream.h"

#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <unistd.h>

namespace {
constexpr int CarriageReturn = '\r';
constexpr int CtrlZ = 0x1a;
// A file is read this much at a time rather than a byte a call.
constexpr size_t kReadAhead = 64 * 1024;
} // namespace

TextStream::TextStream(const char* data, size_t length)
    : m_data(reinterpret_cast<const unsigned char*>(data)), m_length(data ? length : 0) {}

TextStream::TextStream(FILE* file) : m_file(file) {}

TextStream::~TextStream() {
    if (m_file) fclose(m_file);
}

std::unique_ptr<TextStream> TextStream::open(const char* name, std::string* why) {
    auto refuse = [why](const char* text) {
        if (why) *why = text;
        return nullptr;
    };
    if (!name) return refuse("no file name");
    // Non-blocking, so that a pipe in the file's place cannot hold the program up; only a
    // regular file is read, never a device that has no end.
    int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(strerror(errno));
    PcFileStatus st;
    if (pc_fstat(fd, &st) != 0 || !st.regular) {
        ::close(fd);
        errno = EINVAL;
        return refuse("not a regular file");
    }
    (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Refused before a byte is read: the whole file would be held in memory.
    const off_t size = lseek(fd, 0, SEEK_END);
    if (size < 0 || lseek(fd, 0, SEEK_SET) != 0) {
        int error = errno;
        ::close(fd);
        return refuse(strerror(error));
    }
    if (size > Limit) {
        ::close(fd);
        errno = EFBIG;
        if (why) *why = tooLong(size);
        return nullptr;
    }
    // Binary mode: the line ends are undone here, the same on every host.
    FILE* file = fdopen(fd, "rb");
    if (!file) {
        int error = errno;
        ::close(fd);
        return refuse(strerror(error));
    }
    std::unique_ptr<TextStream> stream(new TextStream(file));
    stream->m_capacity = size_t(size) < kReadAhead ? size_t(size) + 1 : kReadAhead;
    stream->m_buffer.reset(new (std::nothrow) unsigned char[stream->m_capacity]);
    if (!stream->m_buffer) return refuse("out of memory");
    return stream;
}

std::string TextStream::tooLong(long long size) {
    return std::to_string(size) + " bytes, more than the " + std::to_string(Limit >> 20) +
           " MB a settings file may hold";
}

bool TextStream::refill() {
    if (!m_file) return false;
    m_position = 0;
    m_length = fread(m_buffer.get(), 1, m_capacity, m_file);
    m_data = m_buffer.get();
    if (m_length == 0 && ferror(m_file)) m_failed = true;
    return m_length > 0;
}

int TextStream::rawGet() {
    if (m_ahead != End) {
        int c = m_ahead;
        m_ahead = End;
        return c;
    }
    if (m_position >= m_length && !refill()) return End;
    return m_data[m_position++];
}

int TextStream::getSpecial() {
    if (m_pushed != End) {
        int c = m_pushed;
        m_pushed = End;
        return c;
    }
    if (m_ended) return End;
    int c = rawGet();
    if (c == CarriageReturn) {
        // CR LF is one line end, and so is a CR alone: the byte after it is kept for next time.
        int next = rawGet();
        if (next != '\n') m_ahead = next;
        c = '\n';
    }
    if (c == End || c == CtrlZ) {
        m_ended = true;
        return End;
    }
    return c;
}

void TextStream::unget(int c) {
    if (c != End) m_pushed = c & 0xff;
}

int TextStream::rewind() {
    m_pushed = End;
    m_ahead = End;
    m_ended = false;
    m_failed = false;
    m_position = 0;
    if (m_file) {
        m_length = 0; // what was read ahead is read again
        if (fseek(m_file, 0, SEEK_SET) != 0) return -1;
        clearerr(m_file);
    }
    return 0;
}
