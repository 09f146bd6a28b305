/*
 * Tests the loading of pictures and palettes from files that each test writes into a scratch
 * directory. img_open reads the resource file into a directory of entries, some with their data
 * kept in memory, and img_get finds a name there or falls back to a separate .img file, then
 * expands the stored data into an image. The tests damage files, names and streams one at a time,
 * or make an allocation fail, and compare the result and the exact message. Messages go either to
 * the error stream or to the program's log, so console_of and log_of catch them separately.
 * Directory state outlives a call, so img_reset has to come before another img_open in the same
 * test.
 */
#include "base/log.h"
#include "tests/ui/res_fixture.h"
#include "tests/ui/vectors.h"
#include "ui/gfx_alloc.h"

#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {

using ::testing::HasSubstr;

// What a call wrote on the error stream.
std::string console_of(const std::function<void()>& call) {
    ::testing::internal::CaptureStderr();
    call();
    return ::testing::internal::GetCapturedStderr();
}

// What a call wrote to the program's log.
std::string log_of(const std::function<void()>& call) {
    openLog("test.log");
    call();
    // The log is moved off test.log before that file is read back.
    openLog("nul");
    Bytes b = read_whole_file("test.log");
    return std::string(b.begin(), b.end());
}

// An image is a header of 6 bytes followed by one byte per pixel, so a 4x3 image yields the 12
// bytes from offset 6. The image must not be null.
Bytes pixels_of(Image* image) {
    auto* p = reinterpret_cast<uint8_t*>(image);
    int n = image_width(p) * image_height(p);
    return Bytes(p + 6, p + 6 + n);
}

// Owns the image that get() puts in it and frees it at the end of the scope, also when it is still
// null after a failed load. The values of -1 cannot be mistaken for sizes that a load filled in.
struct Got {
    Image* image = nullptr;
    int32_t expanded = -1, stored = -1;
    int16_t width = -1, height = -1;
    ~Got() { img_free(image); }
};

// Overwrites g.image without freeing it, so each load needs a fresh Got.
void get(Got& g, const char* name) {
    g.image = img_get(name, &g.expanded, &g.stored, &g.width, &g.height);
}

class ImgFile : public ScratchDir {};

TEST_F(ImgFile, OpeningReportsEachDefect) {
    Bytes whole =
        res_bytes({picture_entry("first", ' ', 4, 3), picture_entry("second", '!', 2, 2)});
    // An entry has an 18-byte header, with its stored size in bytes 14 to 17, low byte first.
    // Reading the low byte alone is enough because the first picture's data is far shorter than
    // 256 bytes.
    const size_t second = 18 + whole[14]; // where the second entry starts
    struct Case {
        const char* why;
        Bytes file;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {"empty file", {}, 1, ""},
        {"two entries", whole, 1, ""},
        {"ends five bytes into a name", Bytes(whole.begin(), whole.begin() + long(second) + 5), 0,
         "Trailing rubbish in image file\n"},
        {"ends inside the size fields", Bytes(whole.begin(), whole.begin() + long(second) + 13), 0,
         "Failed to read preload header\n"},
        {"ends inside preloaded data", Bytes(whole.begin(), whole.end() - 1), 0,
         "Failed to preload image\n"},
        {"preload size no picture has", res_bytes({{"huge", '*', 6, {}}}), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Every case opens a file of the same name, and one case's successful open would make the
        // next one be refused.
        img_reset();
        write_file("vornakel.res", c.file);
        int result = -1;
        std::string said = console_of([&] { result = img_open("vornakel.res"); });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(said, c.message);
    }
}

TEST_F(ImgFile, CorruptPreloadSizeIsRefusedNotAllocated) {
    Bytes f = res_bytes({picture_entry("big", '*', 2, 2)});
    // The bytes go low to high, giving 0x7FFFFFF0 = 2147483632, still positive as int32. The '*'
    // flag makes img_open load the data at once, so the bad size is met during opening.
    f[14] = 0xF0, f[15] = 0xFF, f[16] = 0xFF, f[17] = 0x7F; // stored size 0x7FFFFFF0
    write_file("vornakel.res", f);
    std::string said = console_of([] { EXPECT_EQ(img_open("vornakel.res"), 0); });
    EXPECT_EQ(said, "Failed to allocate preload memory 2147483632\n");
}

TEST_F(ImgFile, MissingFileAndSecondOpen) {
    EXPECT_EQ(console_of([] { EXPECT_EQ(img_open("nothere.res"), 0); }),
              "Unable to open image file\n");
    write_file("vornakel.res", res_bytes({picture_entry("one", ' ', 2, 2)}));
    ASSERT_EQ(img_open("vornakel.res"), 1);
    // Kept to show that the refused open neither replaces nor extends the directory already
    // loaded.
    const ImageEntry* before = img_directory();
    write_file("other.res", res_bytes({picture_entry("two", ' ', 2, 2)}));
    EXPECT_EQ(console_of([] { EXPECT_EQ(img_open("other.res"), 0); }), "Image file already open\n");
    EXPECT_EQ(img_directory(), before);
    EXPECT_STREQ(img_directory()->name, "one");
    EXPECT_EQ(img_directory()->next, nullptr);
}

TEST_F(ImgFile, DirectoryHoldsEntriesNewestFirst) {
    write_file("vornakel.res",
               res_bytes({picture_entry("a", ' ', 3, 2), picture_entry("b", '!', 1, 1),
                          picture_entry("c", '*', 2, 2)}));
    ASSERT_EQ(img_open("vornakel.res"), 1);
    // Each entry is put at the head of the list, so the file order a, b, c reads back as c, b, a.
    // Entries flagged '!' or '*' have their data in memory after opening; one flagged with a space
    // has only its place in the file.
    const ImageEntry* e = img_directory();
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->name, "c");
    EXPECT_EQ(e->flag, '*');
    EXPECT_NE(e->data, nullptr);
    ASSERT_NE(e = e->next, nullptr);
    EXPECT_STREQ(e->name, "b");
    EXPECT_NE(e->data, nullptr);
    ASSERT_NE(e = e->next, nullptr);
    EXPECT_STREQ(e->name, "a");
    EXPECT_EQ(e->data, nullptr);
    // The first entry's data follows directly on its 18-byte header.
    EXPECT_EQ(e->offset, 18);
    // 3 * 2 pixels plus the 6 header bytes.
    EXPECT_EQ(e->expanded, 12);
    EXPECT_EQ(e->next, nullptr);
}

TEST_F(ImgFile, NamesIgnoreCaseAndTheLaterDuplicateWins) {
    write_file("vornakel.res", res_bytes({picture_entry("pointer1", ' ', 4, 4, 1),
                                          picture_entry("dup", ' ', 2, 2, 10),
                                          picture_entry("DUP", '!', 3, 1, 20)}));
    ASSERT_EQ(img_open("vornakel.res"), 1);
    struct Row {
        const char* ask;
        int w, h, seed;
    };
    // "dup" and "DUP" count as the same name. The search meets the newest entry first, so both
    // spellings give the later 3x1 picture, with 3 * 1 + 6 = 9 bytes expanded.
    const Row rows[] = {
        {"POINTER1", 4, 4, 1}, {"Pointer1", 4, 4, 1}, {"dup", 3, 1, 20}, {"dUp", 3, 1, 20}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ask);
        Got g;
        get(g, r.ask);
        ASSERT_NE(g.image, nullptr);
        EXPECT_EQ(g.width, r.w);
        EXPECT_EQ(g.height, r.h);
        EXPECT_EQ(g.expanded, r.w * r.h + 6);
        EXPECT_EQ(pixels_of(g.image), test_pixels(r.w, r.h, r.seed));
    }
}

TEST_F(ImgFile, LoadFlagsDecideWhereTheDataComesFrom) {
    // Three 2x2 pictures; after opening, the file's copies are overwritten with other pixels,
    // so each load shows whether it was served from memory or from the file.
    std::vector<ResEntry> entries = {picture_entry("keep", '!', 2, 2, 1),
                                     picture_entry("once", '*', 2, 2, 1),
                                     picture_entry("disk", ' ', 2, 2, 1)};
    write_file("vornakel.res", res_bytes(entries));
    ASSERT_EQ(img_open("vornakel.res"), 1);
    // The directory keeps the offsets and sizes read at opening, so the new data must have the
    // same lengths or later reads would land in the wrong place.
    for (auto& e : entries) e.data = stored_data(2, 2, test_pixels(2, 2, 50));
    write_file("vornakel.res", res_bytes(entries)); // same layout, new pixels

    struct Row {
        const char* name;
        int first_seed, second_seed;
    };
    // Seed 1 means the copy in memory was used, seed 50 the file. A '!' entry is served from
    // memory both times, a '*' entry gives up its copy on the first load and is then read from the
    // file, and an entry flagged with a space is read from the file each time.
    const Row rows[] = {{"keep", 1, 1}, {"once", 1, 50}, {"disk", 50, 50}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Got a, b;
        get(a, r.name);
        get(b, r.name);
        ASSERT_NE(a.image, nullptr);
        ASSERT_NE(b.image, nullptr);
        EXPECT_EQ(pixels_of(a.image), test_pixels(2, 2, r.first_seed));
        EXPECT_EQ(pixels_of(b.image), test_pixels(2, 2, r.second_seed));
    }
}

TEST_F(ImgFile, EmptyResourceFileFallsBackToImageFiles) {
    write_file("vornakel.res", {});
    // A resource file with no entries opens successfully and leaves the directory null, so every
    // name then goes to the .img files.
    ASSERT_EQ(img_open("vornakel.res"), 1);
    EXPECT_EQ(img_directory(), nullptr);
    // An image file holds the expanded size, the stored size and then the stored data, each size
    // in four bytes. Here the expanded size is 5 * 2 + 6 = 16.
    write_file("solo.img", image_file_bytes(5 * 2 + 6, stored_data(5, 2, test_pixels(5, 2, 7))));
    Got g;
    get(g, "solo");
    ASSERT_NE(g.image, nullptr);
    EXPECT_EQ(g.width, 5);
    EXPECT_EQ(g.height, 2);
    EXPECT_EQ(pixels_of(g.image), test_pixels(5, 2, 7));
}

TEST_F(ImgFile, ImageFileDefects) {
    Bytes good = image_file_bytes(3 * 3 + 6, stored_data(3, 3, test_pixels(3, 3)));
    struct Case {
        const char* why;
        Bytes file;
        const char* message;
    };
    // The good file is 3x3, so it expands to 9 + 6 = 15 bytes. Unpacked data carries a 10-byte
    // header, which allows at most 19 stored bytes for that size, and the case with 20 is one too
    // many. A 4x3 header would need 18 bytes. The width of -2 with height 0 gives 0 pixels, which
    // agrees with an expanded size of 6, so the sign has to be checked by itself.
    const Case cases[] = {
        {"no expanded size", {1, 2}, "load_image: isize pic.img failed\n"},
        {"no stored size", {15, 0, 0, 0, 9}, "load_image: csize pic.img failed\n"},
        {"data cut short", Bytes(good.begin(), good.end() - 1),
         "load_image: read pic.img failed\n"},
        {"stored larger than a stored block could be", image_file_bytes(15, Bytes(20, 0)),
         "load_image: bad sizes in pic.img\n"},
        {"header wider than the expanded size",
         image_file_bytes(15, stored_data(4, 3, test_pixels(3, 3))),
         "load_image: bad sizes in pic.img\n"},
        {"16 bits per pixel", image_file_bytes(15, stored_data(3, 3, test_pixels(3, 3), 16)),
         "load_image: bad sizes in pic.img\n"},
        {"negative width", image_file_bytes(6, stored_data(-2, 0, {})),
         "load_image: bad sizes in pic.img\n"},
        {"expanded smaller than a header", image_file_bytes(5, Bytes(6, 0)),
         "load_image: bad sizes in pic.img\n"},
        {"expanded beyond any picture", image_file_bytes(0xFFFFFFFF, Bytes(10, 0)),
         "load_image: bad sizes in pic.img\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file("pic.img", c.file);
        Got g;
        std::string said = console_of([&] { get(g, "pic"); });
        EXPECT_EQ(g.image, nullptr);
        EXPECT_EQ(said, c.message);
    }
}

TEST_F(ImgFile, NamesThatWouldLeaveTheDirectoryAreRefused) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    Bytes good = image_file_bytes(2 * 2 + 6, stored_data(2, 2, test_pixels(2, 2)));
    write_file("sub/pic.img", good);
    // The picture really exists one level up, so a null image comes from refusing the name and not
    // from a missing file.
    write_file("../vk_outside_test.img", good);
    struct Row {
        const char* name;
        bool loads;
    };
    const Row rows[] = {{"sub/pic", true},
                        {"../vk_outside_test", false},
                        {"sub/../../vk_outside_test", false},
                        {"/tmp/vk_outside_test", false},
                        {"..\\vk_outside_test", false},
                        {"c:pic", false},
                        {"", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Got g;
        // A refusal is written to the log, not to the error stream.
        std::string logged = log_of([&] { get(g, r.name); });
        EXPECT_EQ(g.image != nullptr, r.loads);
        if (!r.loads) {
            EXPECT_EQ(logged, "load_image: refused image name\n");
        }
    }
    // This file lies outside the directory the test works in, so the test removes it itself. The
    // checks above are EXPECTs, which let the test run on to this line after a failure.
    std::remove("../vk_outside_test.img");
}

TEST_F(ImgFile, StoredBlockAndStreamLengths) {
    Bytes pixels = test_pixels(4, 4, 3);
    // Width 4, height 4 and 8 bits per pixel, two bytes each, low byte first. The 1 at byte 6
    // marks pixels that follow as they are, where a compressed stream has 0. With 16 pixels this
    // makes 26 stored bytes for 22 expanded ones.
    Bytes stored_block = {4, 0, 4, 0, 8, 0, 1, 0, 0, 0};
    stored_block.insert(stored_block.end(), pixels.begin(), pixels.end());
    Bytes short_stream = stored_data(4, 3, test_pixels(4, 3)); // 12 pixels for a 4x4 header
    // Bytes 0 and 2 are the low bytes of width and height, so the header now claims 4x4 = 16
    // pixels while the stream still ends after 12.
    short_stream[0] = 4, short_stream[2] = 4;
    write_file("vornakel.res",
               res_bytes({{"stored", ' ', 22, stored_block}, {"short", ' ', 22, short_stream}}));
    ASSERT_EQ(img_open("vornakel.res"), 1);
    {
        Got g;
        get(g, "stored");
        ASSERT_NE(g.image, nullptr);
        EXPECT_EQ(pixels_of(g.image), pixels);
    }
    Got g;
    EXPECT_EQ(console_of([&] { get(g, "short"); }), "decomp_image: unexpected length in short\n");
    EXPECT_EQ(g.image, nullptr);
}

TEST_F(ImgFile, EveryCorruptionOfAStreamFailsCleanly) {
    Bytes pixels = test_pixels(16, 8, 0);
    // Dividing by 5 makes neighbouring pixels equal. Without such repeats the data might be stored
    // unpacked, and the check on byte 6 below would stop the test.
    for (auto& p : pixels) p = uint8_t(p / 5); // runs, so the stream has copies
    Bytes data = stored_data(16, 8, pixels);
    ASSERT_EQ(data[6], 0) << "expected a compressed stream";
    // Starting at byte 6 leaves the width, height and depth intact, so the damage falls on the
    // marker and the stream behind it.
    for (size_t at = 6; at < data.size(); ++at) {
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            Bytes bad = data;
            bad[at] ^= flip;
            // Exact-size heap block so the sanitizers see any stray read.
            auto* block = static_cast<uint8_t*>(gfx_alloc(bad.size()));
            std::memcpy(block, bad.data(), bad.size());
            ::testing::internal::CaptureStderr();
            Image* image = decomp_image("bad", reinterpret_cast<Image*>(block), 16 * 8 + 6,
                                        int32_t(bad.size()));
            ::testing::internal::GetCapturedStderr();
            // A changed byte can still decode to a full picture with other pixels, so both null
            // and an image are accepted; an image must keep the width from the header.
            if (image) {
                EXPECT_EQ(image_width(image), 16);
            }
            img_free(image);
            // decomp_image leaves its input to the caller, whether or not it returns an image.
            gfx_free(block);
        }
    }
}

// The header and stream describe 4x4 pixels, which need 22 bytes, but the caller gives room for 4
// * 3 + 6 = 18. Expansion must stop at that limit, and the message goes to the log.
TEST_F(ImgFile, RoomEndIsAnOverrun) {
    Bytes data = stored_data(4, 4, test_pixels(4, 4));
    std::string logged = log_of([&] {
        EXPECT_EQ(decomp_image("x", reinterpret_cast<Image*>(data.data()), 4 * 3 + 6,
                               int32_t(data.size())),
                  nullptr);
    });
    EXPECT_EQ(logged, "decomp_image: decompression overrun\n");
}

TEST_F(ImgFile, AllocationFailures) {
    write_file("vornakel.res",
               res_bytes({picture_entry("pre", '!', 2, 2), picture_entry("disk", ' ', 2, 2)}));
    ASSERT_EQ(img_open("vornakel.res"), 1);
    struct Row {
        const char* name;
        int fail_skip; // successful allocations before the failing one
        const char* console;
        const char* log;
    };
    const Row rows[] = {
        // A preloaded entry's failure is a log line; a file read's goes to the console.
        {"pre", 0, "", "load_image: allocate image pre 14 failed\n"},
        {"disk", 0, "load_image: allocate image disk 14 failed\n", ""},
        {"disk", 1, "decomp_image: allocate image disk 14 failed\n", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Got g;
        std::string said, logged;
        // With 0 the next allocation inside img_get fails. Any other value takes the split path
        // below, where the load succeeds and the expansion fails.
        if (r.fail_skip == 0) {
            gfx_fail_next_allocs(1);
            logged = log_of([&] { said = console_of([&] { get(g, r.name); }); });
        } else {
            // gfx_fail_next_allocs acts on the very next allocation, and img_get loads and expands
            // in one call. Calling the two steps separately lets the failure be armed between
            // them.
            int32_t e, s;
            int16_t w, h;
            Image* data = load_image(r.name, &e, &s, &w, &h);
            ASSERT_NE(data, nullptr);
            gfx_fail_next_allocs(1);
            said = console_of([&] { g.image = decomp_image(r.name, data, e, s); });
            // The loaded data is still the caller's after decomp_image has failed.
            img_free(data);
        }
        EXPECT_EQ(g.image, nullptr);
        EXPECT_EQ(said, r.console);
        EXPECT_EQ(logged, r.log);
        // The directory stays usable.
        Got again;
        get(again, r.name);
        EXPECT_NE(again.image, nullptr);
    }
}

TEST_F(ImgFile, MissingEverywhere) {
    write_file("vornakel.res", {});
    ASSERT_EQ(img_open("vornakel.res"), 1);
    Got g;
    // A missing .img file is reported in the log, unlike a damaged one, which is reported on the
    // error stream.
    EXPECT_EQ(log_of([&] { get(g, "ghost"); }), "load_image: open ghost.img failed\n");
    EXPECT_EQ(g.image, nullptr);
    img_free(nullptr);
}

TEST_F(ImgFile, Palettes) {
    Bytes words;
    // The low half counts up and the high half counts down, both repeating every 64 entries: entry
    // 0 is 0x3F0000, entry 1 is 0x3E0001, and entry 255, where 255 % 64 = 63, is 0x00003F. Swapped
    // halves or bytes would show in these values.
    for (int i = 0; i < 256; ++i) put_le32(words, uint32_t(i % 64) | uint32_t(63 - i % 64) << 16);
    Bytes longer = words;
    // A palette is 256 entries of 4 bytes, 1024 in all. The filler begins after that, so entry 255
    // must read the same as in the exact file.
    longer.resize(1500, 0xEE);
    struct Case {
        const char* why;
        Bytes file;
        bool loads;
    };
    const Case cases[] = {{"exact", words, true},
                          {"1000 bytes", Bytes(words.begin(), words.begin() + 1000), false},
                          {"longer: the first 1024 count", longer, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        write_file("test.pal", c.file);
        uint32_t* pal = img_palette("test");
        EXPECT_EQ(pal != nullptr, c.loads);
        if (pal) {
            EXPECT_EQ(pal[0], 0x3F0000u);
            EXPECT_EQ(pal[1], 0x3E0001u);
            EXPECT_EQ(pal[255], 0x00003Fu);
        }
        img_free(pal);
    }
    EXPECT_EQ(img_palette("nopal"), nullptr);
    EXPECT_EQ(img_palette("../test"), nullptr);
}

} // namespace
