// Small helpers shared by the message tests.
#pragma once
#include "base/ErrorList.h"
#include "message/Buffer.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/Process.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// "03 F1 00 03" for the bytes given.
inline std::string hexBytes(const uint8_t* bytes, int n) {
    std::string out;
    char two[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        if (i > 0) out += ' ';
        out += two;
    }
    return out;
}

inline std::string hexOf(const Buffer& buffer) {
    return hexBytes(buffer.start(), buffer.size());
}

// Bytes from "03 F1 00 03".
inline std::vector<uint8_t> bytesOf(const std::string& hex) {
    std::vector<uint8_t> out;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte) out.push_back(uint8_t(std::stoul(byte, nullptr, 16)));
    return out;
}

inline std::string printed(const Message& message) {
    std::ostringstream out;
    out << message;
    return out.str();
}

// A process that keeps the trace form of every message it is given, and its kind.
class Recorder : public Process {
  public:
    explicit Recorder(const char* name = nullptr) : Process(name) {}
    void service(Message* message) override {
        kinds.push_back(message->kind());
        seen.push_back(printed(*message));
    }
    std::vector<uint16_t> kinds;
    std::vector<std::string> seen;
};

using MessagePtr = std::unique_ptr<Message>;
