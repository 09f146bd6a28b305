// A stream of bytes that an endpoint frames messages over. The communication stack supplies
// the one the service link uses; tests supply their own in memory.
#pragma once
#include <cstdint>

class ErrorList;

// A stream of bytes that reports its failures into an error list.
class ByteStream {
  public:
    explicit ByteStream(ErrorList* errors) : m_errors(errors) {}
    virtual ~ByteStream() = default;
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

    // Bytes read; 0 at end of file; negative on failure.
    virtual int read(uint8_t* buffer, int n) = 0;
    // Bytes accepted; negative on failure.
    virtual int write(const uint8_t* buffer, int n) = 0;
    // Bytes a read would return now; negative once the line or link is gone.
    virtual int available() = 0;
    virtual int fd() = 0;
    // > 0 input is waiting (or the line is gone), 0 time-out, < 0 the wait was cancelled.
    virtual int wait(int seconds) = 0;

    // Set once the stream read nothing where bytes were asked for, or lost its line.
    bool eof() const { return m_flags & 1; }
    ErrorList* errors() const { return m_errors; }

  protected:
    uint8_t m_flags = 0; // bit 0: end of file or failure
    ErrorList* m_errors; // not owned
};
