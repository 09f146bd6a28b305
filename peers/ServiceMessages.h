// Messages as the framing carries them: one message's header and body as bytes, and back. The
// test service's sessions and the tests that stand in for either end of the line share these,
// so every side reads a frame the same way.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class ErrorList;
class Message;

// The message's encoded header and body (what a frame holds).
std::vector<uint8_t> messageBytes(const Message& message);
// The message a frame's bytes hold; null when its header does not decode. A body that does
// not decode is reported into errors and the message is still returned.
std::unique_ptr<Message> messageFromBytes(const std::vector<uint8_t>& bytes, ErrorList* errors);
