// The byte buffer messages are encoded in and decoded from: fixed storage with a read cursor
// and a write cursor, big-endian integers, and strings and blocks behind a 16-bit length.
//
// Every fault is reported into the buffer's ErrorList as a kind 6 error and the operation
// carries on as best it can. The codec above does not test each step: one fault leaves the
// message unreliable and the list non-empty, and the endpoints act on the list.
#pragma once
#include <cstdint>
#include <iosfwd>

class Block;
class ErrorList;
class String;

// An array of 32-bit integers with its own codec; no message carries one.
class LongArray {
  public:
    LongArray() = default;
    explicit LongArray(int n);
    LongArray(const int32_t* items, int n);
    LongArray(const LongArray& other);
    LongArray& operator=(const LongArray& other);
    ~LongArray();

    // Growing keeps the old items and zeroes the new ones; 0 frees the storage.
    [[nodiscard]] int resize(int n);
    int count() const { return m_count; }
    int32_t& at(int i) { return m_items[i]; }
    int32_t at(int i) const { return m_items[i]; }

  private:
    int16_t m_count = 0;
    int m_allocated = 0;
    int32_t* m_items = nullptr;
};

class Buffer {
  public:
    Buffer(int32_t capacity, ErrorList* errors);
    // Works in the caller's storage, which must outlive the buffer.
    Buffer(void* storage, int32_t capacity, ErrorList* errors);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void rewind();
    [[nodiscard]] int32_t read(void* destination, int32_t n);
    // Copies the first n bytes written, from the start of the storage, moving nothing.
    [[nodiscard]] int32_t peek(void* destination, int32_t n);
    [[nodiscard]] int32_t write(const void* source, int32_t n);
    // Reserves n bytes at the write cursor for the caller to fill; null when they do not fit.
    [[nodiscard]] uint8_t* writeto(int32_t n);

    int inshort();
    void outshort(int value);
    void patchShort(int value, int32_t offset);
    int32_t inlong();
    void outlong(int32_t value);
    int instring(String& text);
    int outstring(const String& text);
    int inblock(Block& block);
    int outblock(const Block& block);
    void outlongarray(const LongArray& array);
    void inlongarray(LongArray& array);

    int isEmpty() const { return m_read == m_write; }
    uint8_t* start() const { return m_start; }
    int32_t size() const { return int32_t(m_write - m_start); }
    int32_t room() const { return int32_t(m_end - m_write); }
    int32_t unread() const { return int32_t(m_write - m_read); }
    int32_t capacity() const { return m_capacity; }
    ErrorList* errors() const { return m_errors; }

    // Moves the unread bytes to the front, so the space already read can be written again.
    void compact();
    // Takes back everything written after the first `size` bytes (a message refused half way).
    void cut(int32_t size);

  private:
    int report(const char* text);

    ErrorList* m_errors;
    bool m_ownsStorage;
    uint8_t* m_start;
    uint8_t* m_end;
    int32_t m_capacity;
    uint8_t* m_read;
    uint8_t* m_write;
};

std::ostream& operator<<(std::ostream& out, const LongArray& array);
