// A resource file of the page fonts and the form control looks, written without the test
// framework, for the fuzz target and the benchmark: glyphs are solid blocks of their own code,
// 6 by 10 in "norm", 7 by 10 in "high", 10 by 16 in "big".
#pragma once
#include "tools/lzrw3a_compress.h"
#include "ui/lzrw3a.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace page_res {

inline void le16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void le32(std::vector<uint8_t>& b, uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

inline void solid(std::vector<uint8_t>& file, const std::string& name, int w, int h, uint8_t v) {
    static uint32_t table[kLzrw3aSlots];
    std::vector<uint8_t> raw(size_t(w * h), v);
    std::vector<uint8_t> packed(lzrw3a_bound(uint32_t(raw.size())));
    uint32_t n = 0;
    if (lzrw3a_compress(table, raw.data(), uint32_t(raw.size()), packed.data(),
                        uint32_t(packed.size()), &n) != 0)
        n = 0;
    std::vector<uint8_t> data;
    le16(data, uint32_t(w));
    le16(data, uint32_t(h));
    le16(data, 8);
    data.insert(data.end(), packed.begin(), packed.begin() + n);
    char label[9] = {};
    for (size_t i = 0; i < name.size() && i < 9; ++i) label[i] = name[i];
    file.insert(file.end(), label, label + 9);
    file.push_back(' ');
    le32(file, uint32_t(w * h + 6));
    le32(file, uint32_t(data.size()));
    file.insert(file.end(), data.begin(), data.end());
}

// Writes the file; false when it cannot.
inline bool write(const char* path) {
    std::vector<uint8_t> f;
    for (const char* n : {"pointer1", "pointer2", "waitcurs", "hand1", "hand2"})
        solid(f, n, 4, 4, 0);
    solid(f, "textcurs", 1, 10, 0xFF);
    solid(f, "bsubupw", 40, 16, 21);
    solid(f, "bsubdow", 40, 16, 22);
    solid(f, "byellomw", 12, 12, 23);
    solid(f, "byellotw", 12, 12, 24);
    solid(f, "y_s_upw", 15, 15, 25);
    solid(f, "ysupwdn", 15, 15, 26);
    solid(f, "y_s_dow", 15, 15, 27);
    solid(f, "ysdwnwdn", 15, 15, 28);
    for (int c = 32; c < 127; ++c) {
        solid(f, "norm" + std::to_string(c), 6, 10, uint8_t(c));
        solid(f, "high" + std::to_string(c), 7, 10, uint8_t(c));
        solid(f, "big" + std::to_string(c), 10, 16, uint8_t(c));
    }
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    bool ok = std::fwrite(f.data(), 1, f.size(), out) == f.size();
    return std::fclose(out) == 0 && ok;
}

} // namespace page_res
