/*
 * Encodes and decodes values in one fixed run of bytes, keeping m_start <= m_read <= m_write <=
 * m_end. Writing advances m_write towards the end, and reading advances m_read towards m_write;
 * read() and write() refuse a request that does not fit whole and then move nothing. The integer
 * codecs go through those two, and the string, block and array codecs put a 16-bit count in front
 * of their contents. LongArray, at the end, is the growable array behind the array codec.
 */
#include "message/Buffer.h"

#include "base/Block.h"
#include "base/ErrorList.h"
#include "base/String.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>

Buffer::Buffer(int32_t capacity, ErrorList* errors)
    : m_errors(errors), m_ownsStorage(true), m_capacity(capacity < 0 ? 0 : capacity) {
    // At least one byte is asked for, so a capacity of 0 still has real storage. If the allocation
    // fails, the capacity becomes 0 and room() with it, so later writes are refused instead of
    // going through a null pointer.
    m_start = new (std::nothrow) uint8_t[m_capacity > 0 ? m_capacity : 1];
    if (!m_start) m_capacity = 0;
    m_end = m_start + m_capacity;
    m_read = m_write = m_start;
}

Buffer::Buffer(void* storage, int32_t capacity, ErrorList* errors)
    : m_errors(errors), m_ownsStorage(false), m_start(static_cast<uint8_t*>(storage)),
      m_capacity(storage && capacity > 0 ? capacity : 0) {
    m_end = m_start + m_capacity;
    m_read = m_write = m_start;
}

Buffer::~Buffer() {
    if (m_ownsStorage) delete[] m_start;
}

int Buffer::report(const char* text) {
    return m_errors ? m_errors->report(errBuffer, text) : -1;
}

void Buffer::rewind() {
    m_read = m_write = m_start;
}

int32_t Buffer::read(void* destination, int32_t n) {
    if (n < 0 || unread() < n) {
        report("read underflow");
        return -1;
    }
    if (n > 0) std::memcpy(destination, m_read, size_t(n));
    m_read += n;
    return n;
}

int32_t Buffer::peek(void* destination, int32_t n) {
    // Measured against size(), not unread(): bytes the read cursor has already passed can still be
    // peeked.
    if (n < 0 || size() < n) {
        report("peek underflow");
        return -1;
    }
    if (n > 0) std::memcpy(destination, m_start, size_t(n));
    return n;
}

int32_t Buffer::write(const void* source, int32_t n) {
    if (n < 0 || room() < n) {
        report("write overflow");
        return -1;
    }
    if (n > 0) std::memcpy(m_write, source, size_t(n));
    m_write += n;
    return n;
}

uint8_t* Buffer::writeto(int32_t n) {
    if (n < 0 || room() < n) {
        report("writeto overflow");
        return nullptr;
    }
    uint8_t* reserved = m_write;
    // The bytes count as written before the caller has filled them; a caller that fills fewer
    // takes the rest back with cut().
    m_write += n;
    return reserved;
}

int Buffer::inshort() {
    uint8_t b[2];
    // A failed read gives 0, just like a stored 0; only the error list tells the two apart.
    if (read(b, 2) < 0) return 0;
    return (b[0] << 8) | b[1];
}

void Buffer::outshort(int value) {
    // High byte first, and only the low 16 bits are kept: 0x1234 becomes 0x12, 0x34.
    const uint8_t b[2] = {uint8_t(value >> 8), uint8_t(value)};
    (void)write(b, 2);
}

void Buffer::patchShort(int value, int32_t offset) {
    // Only bytes already written may be patched: a length or a checksum filled in afterwards.
    if (offset < 0 || offset + 2 > size()) return;
    m_start[offset] = uint8_t(value >> 8);
    m_start[offset + 1] = uint8_t(value);
}

int32_t Buffer::inlong() {
    uint8_t b[4];
    if (read(b, 4) < 0) return 0;
    // The casts to unsigned matter: a top byte of 128 or more shifted by 24 does not fit a signed
    // int.
    return int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
}

void Buffer::outlong(int32_t value) {
    const uint32_t v = uint32_t(value);
    const uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    (void)write(b, 4);
}

int Buffer::instring(String& text) {
    // With fewer than two bytes unread this read is bound to fail before it touches the null
    // destination; it is there to report the underflow.
    if (unread() < 2) return read(nullptr, 2);
    const int16_t n = int16_t(inshort());
    // Overflow means the length runs past the storage itself, underflow that it runs past what has
    // been written. With 98 bytes from the cursor to the end and 20 unread, a length of 200 is an
    // overflow and 50 an underflow.
    if (n < 0 || n > m_end - m_read) return report("instring overflow");
    if (n > unread()) return report("instring underflow");
    // The append stops at a NUL inside the bytes; the cursor passes over all of them.
    text.append(reinterpret_cast<const char*>(m_read), n);
    m_read += n;
    return 0;
}

int Buffer::outstring(const String& text) {
    if (text.isNull()) return report("bad outstring");
    const int32_t n = text.length();
    outshort(n);
    return write(text.c_str(), n) < 0 ? -1 : 0;
}

int Buffer::inblock(Block& block) {
    if (unread() < 2) return read(nullptr, 2);
    const int16_t n = int16_t(inshort());
    if (n == 0) return 0;
    if (n < 0 || !block.resize(n)) return report("malloc() in Block failed");
    // Zero first so a short read leaves defined bytes behind.
    std::memset(block.data(), 0, size_t(n));
    return read(block.data(), n) < 0 ? -1 : 0;
}

int Buffer::outblock(const Block& block) {
    const int32_t n = block.length();
    outshort(n);
    if (n == 0) return 0;
    return write(block.data(), n) < 0 ? -1 : 0;
}

void Buffer::outlongarray(const LongArray& array) {
    outshort(array.count());
    if (room() < int32_t(array.count()) * 4) {
        report("write overflow (outlongarray)");
        return;
    }
    for (int i = 0; i < array.count(); ++i) outlong(array.at(i));
}

void Buffer::inlongarray(LongArray& array) {
    if (unread() < 2) {
        (void)read(nullptr, 2);
        return;
    }
    const int16_t n = int16_t(inshort());
    // The count is of items, so it is multiplied by 4 for bytes; at most 32767 * 4 = 131068, which
    // fits easily.
    if (n < 0 || int32_t(n) * 4 > m_end - m_read) {
        report("inlongarray overflow");
        return;
    }
    if (int32_t(n) * 4 > unread()) {
        report("inlongarray underflow");
        return;
    }
    if (!array.resize(n)) {
        report("malloc() in LongArray failed");
        return;
    }
    for (int i = 0; i < n; ++i) array.at(i) = inlong();
}

void Buffer::compact() {
    const int32_t n = unread();
    // The two ranges may overlap, hence memmove. With m_read at 10 and m_write at 14, four bytes
    // move to offset 0 and m_write becomes 4, so offsets noted earlier for patchShort() or cut()
    // no longer hold.
    if (m_read != m_start && n > 0) std::memmove(m_start, m_read, size_t(n));
    m_read = m_start;
    m_write = m_start + n;
}

void Buffer::cut(int32_t size) {
    if (size < 0 || size > this->size()) return;
    m_write = m_start + size;
    // Keeps unread() from going negative when the bytes taken back had already been read.
    if (m_read > m_write) m_read = m_write;
}

LongArray::LongArray(int n) {
    (void)resize(n);
}

LongArray::LongArray(const int32_t* items, int n) {
    if (resize(n) && n > 0) std::memcpy(m_items, items, sizeof(int32_t) * size_t(n));
}

LongArray::LongArray(const LongArray& other) : LongArray(other.m_items, other.m_count) {}

LongArray& LongArray::operator=(const LongArray& other) {
    // Without this test, resize(0) would free the very items about to be copied.
    if (this == &other) return *this;
    (void)resize(0);
    if (resize(other.m_count) && m_count > 0)
        std::memcpy(m_items, other.m_items, sizeof(int32_t) * size_t(m_count));
    return *this;
}

LongArray::~LongArray() {
    std::free(m_items);
}

int LongArray::resize(int n) {
    // The count is stored in 16 bits, so a larger one could not be held.
    if (n < 0 || n > INT16_MAX) return 0;
    if (n == 0) {
        std::free(m_items);
        m_items = nullptr;
        m_count = 0;
        m_allocated = 0;
        return 1;
    }
    if (n <= m_count) {
        m_count = int16_t(n); // shrinking keeps the storage
        return 1;
    }
    if (n > m_allocated) {
        // The old items are freed only after the copy, so a failed allocation leaves the array as
        // it was.
        void* grown = std::malloc(sizeof(int32_t) * size_t(n));
        if (!grown) return 0;
        if (m_count > 0) std::memcpy(grown, m_items, sizeof(int32_t) * size_t(m_count));
        std::free(m_items);
        m_items = static_cast<int32_t*>(grown);
        m_allocated = n;
    }
    // Needed for reused storage too: after shrinking from 5 to 2 and growing to 4, items 2 and 3
    // still hold their old values.
    for (int i = m_count; i < n; ++i) m_items[i] = 0;
    m_count = int16_t(n);
    return 1;
}

std::ostream& operator<<(std::ostream& out, const LongArray& array) {
    for (int i = 0; i < array.count(); ++i) {
        if (i > 0) out << ' ';
        out << array.at(i);
    }
    return out;
}
