// The data link's frame check: a 16-bit reflected CRC (polynomial 0xA001, no final inversion)
// seeded with the frame's own sequence number, so a frame that arrives intact under the wrong
// number fails its check. Kept header-only: the test service checks frames with the same sum.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint16_t dl_crc_byte(uint16_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    return crc;
}

inline uint16_t dl_crc(uint16_t seed, const uint8_t* data, size_t n) {
    uint16_t crc = seed;
    for (size_t i = 0; i < n; ++i) crc = dl_crc_byte(crc, data[i]);
    return crc;
}

// Bytes of the link's framing.
constexpr uint8_t kDlDle = 0x10;
constexpr uint8_t kDlStx = 0x02;
constexpr uint8_t kDlEtx = 0x03;
constexpr uint8_t kDlEnq = 0x05;
constexpr uint8_t kDlAck = 0x06;
constexpr uint8_t kDlNak = 0x15;
constexpr uint8_t kDlDatagram = 128; // sequence byte of an unnumbered frame
