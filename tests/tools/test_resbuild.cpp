/*
 * Runs resbuild() on small manifests in a scratch directory and reads the results back through the
 * client's own image functions. The fixture writes the source pictures and a palette, and build()
 * turns a manifest text into out/test.res. One test follows a good manifest through to directory
 * entries, single files and palette; another feeds in one mistake at a time and checks the message
 * and that no archive appears. The last asks the name rule directly.
 */
#include "tests/ui/res_fixture.h"
#include "tools/resbuild.h"

#include <fstream>

namespace {

using ::testing::HasSubstr;

// A source picture is three little-endian 16-bit numbers (width, height, bits per pixel) followed
// by the pixels, so 4x3 takes 6 + 12 = 18 bytes.
Bytes picture(int w, int h, int seed = 0, int bits = 8) {
    Bytes p;
    put_le16(p, uint32_t(w));
    put_le16(p, uint32_t(h));
    put_le16(p, uint32_t(bits));
    Bytes px = test_pixels(w, h, seed);
    p.insert(p.end(), px.begin(), px.end());
    return p;
}

// 256 entries of 4 bytes make 1024, with black at 0 and white at 255. The filler is neither of
// these and stays within 6 bits per component.
Bytes good_palette() {
    Bytes p;
    for (int i = 0; i < 256; ++i) put_le32(p, i == 0 ? 0 : i == 255 ? 0x3F3F3F : 0x010203);
    return p;
}

void write_text(const std::string& path, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // resbuild() reads it.
    std::ofstream(path) << text;
}

class ResBuild : public ScratchDir {
  protected:
    void SetUp() override {
        ScratchDir::SetUp();
        write_file("a.pic", picture(4, 3, 1));
        write_file("b.pic", picture(2, 2, 9));
        write_file("big.pic", picture(64, 40, 0));
        write_file("pal", good_palette());
        ASSERT_EQ(mkdir("out", 0755), 0);
    }
    int build(const std::string& manifest) {
        write_text("m.txt", manifest);
        // Cleared so that a message left by an earlier manifest cannot satisfy the next check.
        m_error.clear();
        return resbuild("m.txt", "out", "test.res", &m_error);
    }
    std::string m_error;
};

TEST_F(ResBuild, WritesEntriesImageFilesAndPalettes) {
    ASSERT_EQ(build("# pictures\n"
                    "res Alpha disk a.pic\n"
                    "\n"
                    "res b keep b.pic\n"
                    "res big once big.pic\n"
                    "img solo a.pic\n"
                    "pal vornakel pal\n"),
              0)
        << m_error;
    ASSERT_EQ(img_open("out/test.res"), 1);
    // The 64x40 picture repeats, so its entry holds a compressed stream.
    ASSERT_NE(img_directory()->data, nullptr);
    // Six header bytes come before the stream, so byte 6 is its first byte, which tells compressed
    // from stored.
    EXPECT_EQ(img_directory()->data[6], kLzrw3aCompressed);
    EXPECT_LT(img_directory()->stored, 64 * 40);
    struct Row {
        const char* name;
        char flag;
        int w, h, seed;
    };
    // The directory runs in reverse of the manifest: big came last and heads the list. The load
    // words once, keep and disk show up as '*', '!' and a blank. The seeds are those of SetUp().
    const Row rows[] = {{"big", '*', 64, 40, 0}, {"b", '!', 2, 2, 9}, {"Alpha", ' ', 4, 3, 1}};
    const ImageEntry* e = img_directory();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, r.name);
        EXPECT_EQ(e->flag, r.flag);
        EXPECT_EQ(e->expanded, r.w * r.h + 6);
        int32_t expanded, stored;
        int16_t w, h;
        Image* img = img_get(r.name, &expanded, &stored, &w, &h);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(w, r.w);
        EXPECT_EQ(h, r.h);
        // The loaded picture keeps the 6-byte header in front of its pixels, which is why expanded
        // is w * h + 6.
        auto* p = reinterpret_cast<uint8_t*>(img);
        EXPECT_EQ(Bytes(p + 6, p + 6 + r.w * r.h), test_pixels(r.w, r.h, r.seed));
        img_free(img);
        e = e->next;
    }
    // The img and pal lines add no directory entry, so the list ends after the three res lines.
    EXPECT_EQ(e, nullptr);

    // solo and the palette are files of their own, looked for in the current directory.
    ASSERT_EQ(chdir("out"), 0);
    int32_t expanded, stored;
    int16_t w, h;
    Image* solo = img_get("solo", &expanded, &stored, &w, &h);
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(w, 4);
    img_free(solo);
    uint32_t* pal = img_palette("vornakel");
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal[255], 0x3F3F3Fu);
    img_free(pal);
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(ResBuild, RefusesBadManifests) {
    write_file("wide.pic", picture(3, 3, 0, 16));
    Bytes cut = picture(3, 3);
    // The header still promises 9 pixels, but 8 are left.
    cut.pop_back();
    write_file("cut.pic", cut);
    Bytes pal_no_white = good_palette();
    // Only the low byte of entry 255 changes, from 0x3F to 1, which is enough to leave the palette
    // without white.
    pal_no_white[4 * 255] = 1;
    write_file("nowhite", pal_no_white);
    Bytes pal_hot = good_palette();
    // 64 is one more than 6 bits hold. Black and white stay in place, so the range is the only
    // thing wrong.
    pal_hot[4 * 7] = 64;
    write_file("hot", pal_hot);
    write_file("short", Bytes(1000, 0));
    struct Case {
        const char* why;
        const char* manifest;
        const char* error;
    };
    // Each error is a part of the full message. In the duplicate case ONE clashes with one, so
    // names compare without regard to case, and the line between them makes the two reported line
    // numbers differ.
    const Case cases[] = {
        {"name of nine characters", "res ninechars disk a.pic\n", "m.txt:1: bad name"},
        {"name with a dot", "res a.b disk a.pic\n", "bad name"},
        {"name with a slash", "img ../up a.pic\n", "bad name"},
        {"same name twice", "res one disk a.pic\nres two disk a.pic\nres ONE keep b.pic\n",
         "m.txt:3: name \"ONE\" used twice (first on line 1)"},
        {"image file shadowed by an entry", "res one disk a.pic\nimg one a.pic\n", "used twice"},
        {"unknown flag", "res one sometimes a.pic\n", "unknown load flag"},
        {"unknown kind", "pic one a.pic\n", "unknown line kind"},
        {"missing source", "res one disk\n", "missing source"},
        {"text after the source", "res one disk a.pic extra\n", "unexpected text"},
        {"source not there", "res one disk nothere.pic\n", "cannot read nothere.pic"},
        {"16 bits per pixel", "res one disk wide.pic\n", "not 8 bits per pixel"},
        {"picture cut short", "res one disk cut.pic\n", "does not match"},
        {"palette without white", "pal p nowhite\n", "lacks black or white"},
        {"palette beyond 6 bits", "pal p hot\n", "outside the 6-bit range"},
        {"palette too short", "pal p short\n", "not 1024 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(build(c.manifest), -1);
        EXPECT_THAT(m_error, HasSubstr(c.error));
        // Nothing is written when the manifest fails.
        EXPECT_FALSE(std::ifstream("out/test.res").good());
    }
}

TEST_F(ResBuild, NameRules) {
    struct Row {
        const char* name;
        bool ok;
    };
    // y_s_rigt and POINTER1 have eight characters, the longest length accepted; toolongxx has
    // nine.
    const Row rows[] = {{"a", true},           {"y_s_rigt", true},   {"POINTER1", true},
                        {"", false},           {"toolongxx", false}, {"sp ace", false},
                        {"semi;colon", false}, {"dot.", false}};
    for (const auto& r : rows) EXPECT_EQ(resbuild_name_ok(r.name), r.ok) << r.name;
}

} // namespace
