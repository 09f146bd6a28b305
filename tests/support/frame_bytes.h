// Byte helpers shared by the link tests: hex text to bytes, and a data-link frame built by hand
// (DLE STX, sequence, stuffed payload, DLE ETX, CRC low byte first).
#pragma once
#include "comms/mx328dl_crc.h"

#include <cstdint>
#include <string>
#include <vector>

namespace testbytes {

using Bytes = std::vector<uint8_t>;

inline Bytes hex(const std::string& text) {
    Bytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

inline Bytes frameBytes(uint8_t seq, const Bytes& payload) {
    Bytes out{0x10, 0x02, seq};
    for (uint8_t b : payload) {
        out.push_back(b);
        if (b == 0x10) out.push_back(b);
    }
    uint16_t crc = dl_crc(seq, payload.data(), payload.size());
    out.insert(out.end(), {0x10, 0x03, uint8_t(crc & 0xFF), uint8_t(crc >> 8)});
    return out;
}

} // namespace testbytes
