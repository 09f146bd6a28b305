// A byte stream over the communication stack: every operation goes to the stream's current top
// module (the data link once the line is up). The framing endpoint of the service link reads
// and writes through it.
#pragma once
#include "message/ByteStream.h"

#include <cstdint>

class StreamHandle;

class StackStream : public ByteStream {
  public:
    StackStream(StreamHandle* handle, ErrorList* errors) : ByteStream(errors), m_handle(handle) {}

    int read(uint8_t* buffer, int n) override;
    int write(const uint8_t* buffer, int n) override;
    int available() override;
    int fd() override;
    int wait(int seconds) override;

  private:
    StreamHandle* m_handle; // not owned: the communication stack's
};
