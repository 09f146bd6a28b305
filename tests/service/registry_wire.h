// Hand-building line bytes for the registry tests: each piece is written the way the line
// carries it, so expected bytes in the tests never come from the codec under test.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace wire {

using Bytes = std::vector<uint8_t>;

struct Piece {
    Bytes bytes;
};

inline Piece i32(uint32_t v) {
    return {{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}};
}
inline Piece i16(uint16_t v) {
    return {{uint8_t(v >> 8), uint8_t(v)}};
}
inline Piece b(uint8_t v) {
    return {{v}};
}
// A text with its NUL, behind its 16-bit length.
inline Piece t(const std::string& s) {
    size_t n = s.size() + 1;
    Piece p;
    p.bytes.reserve(n + 2);
    p.bytes.push_back(uint8_t(n >> 8));
    p.bytes.push_back(uint8_t(n));
    for (char c : s) p.bytes.push_back(uint8_t(c));
    p.bytes.push_back(0);
    return p;
}
// A length followed by exactly the given bytes (for malformed texts).
inline Piece tl(uint16_t n, const Bytes& body) {
    Piece p;
    p.bytes.reserve(body.size() + 2);
    p.bytes.push_back(uint8_t(n >> 8));
    p.bytes.push_back(uint8_t(n));
    for (uint8_t c : body) p.bytes.push_back(c);
    return p;
}
inline Piece raw(const Bytes& v) {
    return {v};
}
inline Piece fill(size_t n, uint8_t v) {
    return {Bytes(n, v)};
}

inline Bytes line(std::initializer_list<Piece> pieces) {
    Bytes out;
    for (const Piece& p : pieces) out.insert(out.end(), p.bytes.begin(), p.bytes.end());
    return out;
}

inline std::string chars(size_t n, char c = 'x') {
    return std::string(n, c);
}

// A text into a fixed field of a record, cut to fit.
template <size_t N> void put(char (&field)[N], const char* s) {
    std::snprintf(field, N, "%s", s);
}

} // namespace wire
