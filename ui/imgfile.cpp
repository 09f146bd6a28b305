/*
 * Finds packed 8-bit pictures by name and expands them, and reads palettes. img_open walks one
 * resource file and builds a linked directory, reading some pictures at once and only noting the
 * place of the others. load_image fetches a packed block through that directory or, for a name it
 * lacks, from an image file of its own; decomp_image expands it, and img_get runs both and drops
 * the packed copy. The directory and the open resource file are shared state that img_reset clears
 * together. Blocks handed out come from gfx_alloc, while the directory uses the plain heap.
 */
#include "ui/imgfile.h"

#include "base/log.h"
#include "ui/gfx_alloc.h"
#include "ui/lzrw3a.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

FILE* g_res = nullptr; // the resource file; stays open to the end of the run once opened
// Newest entry first. Entries exist only while g_res is open, so load_image can seek in g_res for
// any entry it finds.
ImageEntry* g_directory = nullptr;

// The decoder's work memory, then a guard. The table takes 16 KiB of the 20480 bytes.
constexpr size_t kWorkBytes = 20480;
constexpr size_t kGuardBytes = 8;
// One static buffer serves every expansion, so two must not run at once. The alignment lets
// decomp_image pass it on as uint32_t words.
alignas(8) uint8_t g_work[kWorkBytes + kGuardBytes];
constexpr uint8_t kGuard[kGuardBytes] = {0xDE, 0xAD, 0xBE, 0xEF, 0x5A, 0xA5, 0x0F, 0xF0};
static_assert(kLzrw3aTableBytes <= kWorkBytes);

// Messages for the console: written whole and flushed. A text without its own line end gets
// one, so the next message starts a line of its own.
void console(const char* text) {
    std::fputs(text, stderr);
    size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n') std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Text past 511 characters is cut, which can take the format's own line end with it; console then
// puts one back.
template <typename... Args> void consolef(const char* format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    console(text);
}

void log_line(const std::string& text) {
    logStream << text << std::endl;
}

// Built byte by byte, so the result does not depend on the host's byte order. The casts come
// before the shifts because a top byte of 128 or more would not fit a signed int.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Folds only ASCII letters, whatever the locale. A shorter name differs from a longer one at its
// terminator, so neither is read past its end.
bool same_name(const char* a, const char* b) {
    for (size_t i = 0;; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

// The sizes of a picture, checked against each other before any pixel is touched: a stream
// never stores more than its stored-block form, and the header must describe exactly the
// expanded bytes at 8 bits per pixel.
bool sizes_agree(uint32_t expanded, uint32_t stored) {
    return expanded >= uint32_t(kImageHeaderBytes) && expanded <= kMaxImageBytes &&
           stored >= uint32_t(kImageHeaderBytes) && stored <= expanded + kLzrw3aFlagBytes;
}

// A 320 by 200 picture must expand to 64000 bytes plus the header. Negative sizes are refused
// before the product is taken, and two sides of at most 32767 cannot overflow 32 bits.
bool header_agrees(const uint8_t* block, uint32_t expanded) {
    int16_t w = image_width(block), h = image_height(block);
    return image_bits(block) == 8 && w >= 0 && h >= 0 &&
           uint32_t(w) * uint32_t(h) + kImageHeaderBytes == expanded;
}

// Frees with std::free because img_open takes both the entries and their data from calloc;
// gfx_free would look for a note in front of the block that is not there.
void free_directory() {
    while (g_directory) {
        ImageEntry* e = g_directory;
        g_directory = e->next;
        std::free(e->data);
        std::free(e);
    }
}

} // namespace

// The header is never compressed, so this and the two readers below work on a packed block as well
// as an expanded one. A stored value of 0x8000 or more comes out negative.
int16_t image_width(const void* block) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    return int16_t(p[0] | p[1] << 8);
}
int16_t image_height(const void* block) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    return int16_t(p[2] | p[3] << 8);
}
int16_t image_bits(const void* block) {
    const uint8_t* p = static_cast<const uint8_t*>(block);
    return int16_t(p[4] | p[5] << 8);
}

bool img_name_is_safe(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > 200) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':')) return false; // a drive letter or a device
    // No component may be "..".
    size_t start = 0;
    // Runs one step past the last character so that the final component is checked too. In
    // "a/../b" the slash at 1 sets start to 2, and at 4 the two characters between are both dots:
    // refused. "a..b" passes.
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || name[i] == '/' || name[i] == '\\') {
            if (i - start == 2 && name[start] == '.' && name[start + 1] == '.') return false;
            start = i + 1;
        }
    }
    return true;
}

const ImageEntry* img_directory() {
    return g_directory;
}

void img_reset() {
    if (g_res) std::fclose(g_res);
    g_res = nullptr;
    free_directory();
}

// Returns 1 only when the file ends exactly between two records. After a failure part way, the
// file stays open and the entries read so far stay listed, so another call is refused until
// img_reset.
int img_open(const char* path) {
    if (g_res) {
        console("Image file already open");
        return 0;
    }
    g_res = std::fopen(path, "rb");
    if (!g_res) {
        console("Unable to open image file");
        return 0;
    }
    for (;;) {
        char name[9];
        size_t got = std::fread(name, 1, sizeof name, g_res);
        if (got == 0) return 1;
        if (got != sizeof name) {
            console("Trailing rubbish in image file");
            return 0;
        }
        auto* e = static_cast<ImageEntry*>(std::calloc(1, sizeof(ImageEntry)));
        if (!e) {
            console("Failed to allocate preload block\n");
            return 0;
        }
        std::memcpy(e->name, name, sizeof name);
        e->name[8] = 0; // a ninth character would leave the name unterminated
        uint8_t head[9];
        if (std::fread(head, 1, sizeof head, g_res) != sizeof head) {
            std::free(e);
            console("Failed to read preload header\n");
            return 0;
        }
        e->flag = char(head[0]);
        uint32_t expanded = le32(head + 1), stored = le32(head + 5);
        e->expanded = int32_t(expanded);
        e->stored = int32_t(stored);
        // The data follows the 18 bytes of name and header: the first record's starts at 18, and
        // with 1000 stored bytes the next record begins at 1018.
        e->offset = int32_t(std::ftell(g_res));
        // Put in front, so of two records with the same name load_image finds the later one.
        e->next = g_directory;
        g_directory = e;
        if (e->flag == kLoadOnDemand) {
            // The size must fit a 32-bit long to be a forward seek. Seeking past the end of a file
            // can succeed, so data cut short may show only when load_image reads it.
            if (stored > 0x7FFFFFFFu || std::fseek(g_res, long(stored), SEEK_CUR) != 0) {
                console("Seek failed in image file");
                return 0;
            }
            continue;
        }
        // A size no picture can have is a corrupt file: no block that big is asked for.
        void* data = stored <= kMaxImageBytes + kLzrw3aFlagBytes
                         ? std::calloc(1, stored ? stored : 1)
                         : nullptr;
        // The entry is already linked here, with null data, so img_reset still frees it. A stored
        // size of 0 gets a one-byte block, since null data would mean "read it from the file".
        if (!data) {
            consolef("Failed to allocate preload memory %d\n", int(stored));
            return 0;
        }
        e->data = static_cast<uint8_t*>(data);
        if (std::fread(e->data, 1, stored, g_res) != stored) {
            console("Failed to preload image\n");
            return 0;
        }
    }
}

// Returns the block still packed, owned by the caller and released with gfx_free. The four outputs
// are written only on success.
Image* load_image(const char* name, int32_t* expanded_out, int32_t* stored_out, int16_t* width,
                  int16_t* height) {
    ImageEntry* e = g_directory;
    while (e && !same_name(e->name, name)) e = e->next;

    uint32_t expanded, stored;
    FILE* from;
    FILE* own = nullptr; // an image file of its own, closed here
    std::string label;   // the messages name the path for an image file, else the name
    if (e && e->data) {
        expanded = uint32_t(e->expanded);
        stored = uint32_t(e->stored);
        if (!sizes_agree(expanded, stored)) {
            consolef("load_image: bad sizes in %s\n", name);
            return nullptr;
        }
        auto* block = static_cast<uint8_t*>(gfx_alloc(stored));
        if (!block) {
            log_line(std::string("load_image: allocate image ") + name + " " +
                     std::to_string(stored) + " failed");
            return nullptr;
        }
        std::memcpy(block, e->data, stored);
        // A copy that is not kept serves one load. With data null, the next load of that name
        // seeks to e->offset and reads the resource file again.
        if (e->flag != kLoadKeep) {
            std::free(e->data);
            e->data = nullptr;
        }
        if (!header_agrees(block, expanded)) {
            consolef("load_image: bad sizes in %s\n", name);
            gfx_free(block);
            return nullptr;
        }
        *expanded_out = int32_t(expanded);
        *stored_out = int32_t(stored);
        *width = image_width(block);
        *height = image_height(block);
        return reinterpret_cast<Image*>(block);
    }
    if (e) {
        if (std::fseek(g_res, e->offset, SEEK_SET) != 0 || std::ftell(g_res) != e->offset) {
            log_line("load_image: preload seek failed");
            return nullptr;
        }
        from = g_res;
        expanded = uint32_t(e->expanded);
        stored = uint32_t(e->stored);
        label = name;
    } else {
        // A name can come from a page: it must not reach outside the program's directory.
        if (!img_name_is_safe(name)) {
            log_line("load_image: refused image name");
            return nullptr;
        }
        label = std::string(name) + ".img";
        own = std::fopen(label.c_str(), "rb");
        if (!own) {
            log_line("load_image: open " + label + " failed");
            return nullptr;
        }
        from = own;
        // An image file starts with the expanded and stored sizes, four bytes each, low byte
        // first; the packed block follows.
        uint8_t four[4];
        if (std::fread(four, 1, 4, own) != 4) {
            consolef("load_image: isize %s failed\n", label.c_str());
            std::fclose(own);
            return nullptr;
        }
        expanded = le32(four);
        if (std::fread(four, 1, 4, own) != 4) {
            consolef("load_image: csize %s failed\n", label.c_str());
            std::fclose(own);
            return nullptr;
        }
        stored = le32(four);
    }

    // Each failing branch leaves block null, so every outcome passes the one fclose below. That
    // closes only a file opened here, as own stays null when reading from g_res.
    uint8_t* block = nullptr;
    if (!sizes_agree(expanded, stored)) {
        consolef("load_image: bad sizes in %s\n", label.c_str());
    } else if (!(block = static_cast<uint8_t*>(gfx_alloc(stored)))) {
        consolef("load_image: allocate image %s %ld failed\n", label.c_str(), long(stored));
    } else if (std::fread(block, 1, stored, from) != stored) {
        consolef("load_image: read %s failed\n", label.c_str());
        gfx_free(block);
        block = nullptr;
    } else if (!header_agrees(block, expanded)) {
        consolef("load_image: bad sizes in %s\n", label.c_str());
        gfx_free(block);
        block = nullptr;
    }
    if (own) std::fclose(own);
    if (!block) return nullptr;
    *expanded_out = int32_t(expanded);
    *stored_out = int32_t(stored);
    *width = image_width(block);
    *height = image_height(block);
    return reinterpret_cast<Image*>(block);
}

// Leaves data untouched and owned by the caller. The result is a new block from gfx_alloc, or
// null.
Image* decomp_image(const char* name, const Image* data, int32_t expanded, int32_t stored) {
    if (expanded < kImageHeaderBytes || stored < kImageHeaderBytes ||
        uint32_t(expanded) > kMaxImageBytes) {
        consolef("decomp_image: unexpected length in %s\n", name);
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(gfx_alloc(size_t(expanded) + kGuardBytes));
    if (!block) {
        consolef("decomp_image: allocate image %s %ld failed\n", name, long(stored));
        return nullptr;
    }
    std::memcpy(block + expanded, kGuard, kGuardBytes);
    std::memcpy(g_work + kWorkBytes, kGuard, kGuardBytes);

    const auto* src = reinterpret_cast<const uint8_t*>(data);
    // Only what follows the header is compressed, so both lengths leave it out, and the header is
    // copied across as it is.
    uint32_t room = uint32_t(expanded - kImageHeaderBytes), length = 0;
    int result = lzrw3a_decompress(reinterpret_cast<uint32_t*>(g_work), src + kImageHeaderBytes,
                                   uint32_t(stored - kImageHeaderBytes), block + kImageHeaderBytes,
                                   room, &length);
    std::memcpy(block, src, kImageHeaderBytes);

    // The guard bytes sit directly behind the picture and behind the work memory; a changed one
    // shows that the decoder wrote too far, whatever result it returned.
    bool overrun = result == kLzrw3aRoomEnd || std::memcmp(block + expanded, kGuard, kGuardBytes);
    bool work_overrun = std::memcmp(g_work + kWorkBytes, kGuard, kGuardBytes) != 0;
    if (overrun) log_line("decomp_image: decompression overrun");
    if (work_overrun) log_line("decomp_image: work buffer overrun");
    if (overrun || work_overrun) {
        gfx_free(block);
        return nullptr;
    }
    // A stream that ends early would leave the tail of the picture unwritten, so a short result is
    // refused as well.
    if (length != room) {
        consolef("decomp_image: unexpected length in %s\n", name);
        gfx_free(block);
        return nullptr;
    }
    return reinterpret_cast<Image*>(block);
}

// The packed block is released whether or not the expansion worked; the caller owns only the
// picture.
Image* img_get(const char* name, int32_t* expanded, int32_t* stored, int16_t* width,
               int16_t* height) {
    Image* data = load_image(name, expanded, stored, width, height);
    if (!data) return nullptr;
    Image* image = decomp_image(name, data, *expanded, *stored);
    gfx_free(data);
    return image;
}

void img_free(void* block) {
    if (block) gfx_free(block);
}

// Returns null without a message for a refused name, a missing file, a failed allocation or a file
// shorter than kPaletteBytes; bytes beyond that are ignored. The caller owns the words.
uint32_t* img_palette(const char* name) {
    if (!img_name_is_safe(name)) return nullptr;
    std::string path = std::string(name) + ".pal";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    auto* words = static_cast<uint32_t*>(gfx_alloc(kPaletteBytes));
    uint8_t bytes[kPaletteBytes];
    if (!words || std::fread(bytes, 1, sizeof bytes, f) != sizeof bytes) {
        std::fclose(f);
        gfx_free(words);
        return nullptr;
    }
    std::fclose(f);
    for (int i = 0; i < kPaletteWords; ++i) words[i] = le32(bytes + 4 * i);
    return words;
}
