// Test helpers: resource entries, image files and palettes written into a scratch directory
// that each test runs in.
#pragma once
#include "tools/lzrw3a_compress.h"
#include "ui/imgfile.h"
#include "ui/lzrw3a.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using Bytes = std::vector<uint8_t>;

// The low byte goes first, and bits above the sixteenth are dropped: 0x1234 is stored as 34 12.
inline void put_le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The low half goes first, so 0x00010203 becomes 03 02 01 00.
inline void put_le32(Bytes& b, uint32_t v) {
    put_le16(b, v & 0xFFFF);
    put_le16(b, v >> 16);
}

// A w x h picture whose pixel at (x, y) is seed + x + 3y.
inline Bytes test_pixels(int w, int h, int seed = 0) {
    Bytes p;
    // Pixels go row by row and wrap at 256. With seed 10 the pixel at (3, 3) is 10 + 3 + 9 = 22.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.push_back(uint8_t(seed + x + 3 * y));
    return p;
}

inline Bytes lzrw3a_pack(const Bytes& raw) {
    static uint32_t table[kLzrw3aSlots];
    // The buffer starts at the compressor's bound and is cut to the length really written, so no
    // padding ends up in the stored size.
    Bytes out(lzrw3a_bound(uint32_t(raw.size())));
    uint32_t n = 0;
    EXPECT_EQ(lzrw3a_compress(table, raw.data(), uint32_t(raw.size()), out.data(),
                              uint32_t(out.size()), &n),
              0);
    out.resize(n);
    return out;
}

// The stored data of a picture: its header then the stream of its pixels.
inline Bytes stored_data(int w, int h, const Bytes& pixels, int bits = 8) {
    Bytes d;
    put_le16(d, uint32_t(w));
    put_le16(d, uint32_t(h));
    put_le16(d, uint32_t(bits));
    Bytes packed = lzrw3a_pack(pixels);
    d.insert(d.end(), packed.begin(), packed.end());
    return d;
}

struct ResEntry {
    std::string name;
    char flag;
    uint32_t expanded;
    Bytes data;
};

// The expanded size counts the six header bytes (three 16-bit words) as well as one byte a pixel:
// 3 x 2 gives 12.
inline ResEntry picture_entry(const std::string& name, char flag, int w, int h, int seed = 0) {
    return {name, flag, uint32_t(w * h + 6), stored_data(w, h, test_pixels(w, h, seed))};
}

// Each record is 9 name bytes padded with zeros, a flag byte, the expanded size, the stored size
// and then the data. Records follow one another with no index or end mark.
inline Bytes res_bytes(const std::vector<ResEntry>& entries) {
    Bytes f;
    for (const auto& e : entries) {
        char name[9] = {};
        for (size_t i = 0; i < e.name.size() && i < 9; ++i) name[i] = e.name[i];
        f.insert(f.end(), name, name + 9);
        f.push_back(uint8_t(e.flag));
        put_le32(f, e.expanded);
        put_le32(f, uint32_t(e.data.size()));
        f.insert(f.end(), e.data.begin(), e.data.end());
    }
    return f;
}

// A failed assertion here returns from this helper only; the calling test goes on.
inline void write_file(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// A single-image file has the same two sizes before its data, but no name or flag.
inline Bytes image_file_bytes(uint32_t expanded, const Bytes& data) {
    Bytes f;
    put_le32(f, expanded);
    put_le32(f, uint32_t(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Runs each test in a fresh scratch directory with the resource file closed.
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vk_images_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The old folder must be read before the change of folder, as TearDown goes back to it.
        ASSERT_EQ(getcwd(m_old, sizeof m_old) != nullptr, true);
        ASSERT_EQ(chdir(m_dir.c_str()), 0);
        img_reset();
    }
    void TearDown() override {
        // The resource file is closed and the process leaves the folder before the folder is
        // deleted.
        img_reset();
        EXPECT_EQ(chdir(m_old), 0);
        std::string cmd = "rm -rf '" + m_dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string m_dir;
    char m_old[4096];
};
