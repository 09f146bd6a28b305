/*
 * Turns a text manifest into one resource file plus separate palette and image files. resbuild
 * reads the manifest line by line, loads each named source, checks it, and appends the result
 * either to the resource buffer or to a list of further outputs. Pictures pass through
 * stored_form, which compresses the pixels and decodes them again as a check; palettes are checked
 * and copied unchanged. All output stays in memory until the last line has been accepted, and only
 * then does write_output touch the output folder. Helpers report failure by returning false and,
 * for most, a reason that resbuild puts into *error.
 */
#include "tools/resbuild.h"

#include "tools/lzrw3a_compress.h"
#include "ui/imgfile.h"
#include "ui/lzrw3a.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A finished file held in memory until the whole manifest has been accepted.
struct Output {
    std::string file; // name inside out_dir
    Bytes bytes;
};

bool read_file(const std::string& path, Bytes* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Low byte first whatever the host's byte order: 0x00012345 is appended as 45 23 01 00.
void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// "data/list.txt" gives "data" and a bare "list.txt" gives ".". For "/list.txt" the result is
// empty, which still works because the caller adds "/" before the source name.
std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Changes ASCII letters only, so the keys used to find duplicates don't depend on the locale.
std::string lower(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Checks a picture and makes its stored form (header, then the stream), proving that the
// stream decodes back to the pixels before it is written anywhere.
bool stored_form(const Bytes& picture, Bytes* stored, uint32_t* expanded, std::string* why) {
    // Must come first: the accessors below read header fields straight from the buffer.
    if (picture.size() < size_t(kImageHeaderBytes)) {
        *why = "picture shorter than its header";
        return false;
    }
    int w = image_width(picture.data()), h = image_height(picture.data());
    if (image_bits(picture.data()) != 8) {
        *why = "picture is not 8 bits per pixel";
        return false;
    }
    // The sign test precedes the casts, since a negative int turned into size_t becomes huge. A 4
    // x 3 picture must be exactly 12 bytes longer than its header.
    if (w < 0 || h < 0 || size_t(w) * size_t(h) + kImageHeaderBytes != picture.size()) {
        *why = "picture size does not match its width and height";
        return false;
    }
    if (picture.size() > kMaxImageBytes) {
        *why = "picture too large";
        return false;
    }
    // Only the pixels are compressed. The subtraction cannot wrap because the size was checked
    // against the header above.
    const uint32_t n = uint32_t(picture.size()) - kImageHeaderBytes;
    // Work memory lent to the compressor and then to the decoder; being static, it is shared by
    // all calls and takes no stack space.
    static uint32_t table[kLzrw3aSlots];
    Bytes packed(lzrw3a_bound(n));
    uint32_t packed_len = 0;
    if (lzrw3a_compress(table, picture.data() + kImageHeaderBytes, n, packed.data(),
                        uint32_t(packed.size()), &packed_len) != 0) {
        *why = "compression failed";
        return false;
    }
    // The spare byte keeps the buffer non-empty when the picture has no pixels; the decoder is
    // still given n as its limit.
    Bytes back(n + 1);
    uint32_t got = 0;
    if (lzrw3a_decompress(table, packed.data(), packed_len, back.data(), n, &got) != kLzrw3aOk ||
        got != n ||
        !std::equal(back.begin(), back.begin() + n, picture.begin() + kImageHeaderBytes)) {
        *why = "compressed picture does not decode to itself";
        return false;
    }
    // The header stays uncompressed in front of the stream, while *expanded counts header plus raw
    // pixels. For a picture that doesn't compress, the stored form is therefore slightly longer
    // than the expanded size.
    stored->assign(picture.begin(), picture.begin() + kImageHeaderBytes);
    stored->insert(stored->end(), packed.begin(), packed.begin() + packed_len);
    *expanded = uint32_t(picture.size());
    return true;
}

bool palette_ok(const Bytes& pal, std::string* why) {
    if (pal.size() != size_t(kPaletteBytes)) {
        *why = "palette is not 1024 bytes";
        return false;
    }
    bool black = false, white = false;
    for (int i = 0; i < kPaletteWords; ++i) {
        const uint8_t* p = pal.data() + 4 * i;
        if (p[0] > 63 || p[1] > 63 || p[2] > 63 || p[3] != 0) {
            *why = "palette word " + std::to_string(i) + " is outside the 6-bit range";
            return false;
        }
        // Three colour bytes are joined low byte first, so 63, 63, 63 becomes 0x3F3F3F. Black and
        // white may sit at any index, as the flags accumulate over the loop.
        uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        black |= word == 0;
        white |= word == 0x3F3F3F;
    }
    if (!black || !white) {
        *why = "palette lacks black or white";
        return false;
    }
    return true;
}

// Writes through a temporary file, so a failed build never leaves half a file in place.
bool write_output(const std::string& dir, const Output& out, std::string* why) {
    std::string path = dir + "/" + out.file, tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        *why = "cannot create " + tmp;
        return false;
    }
    bool ok = out.bytes.empty() ||
              std::fwrite(out.bytes.data(), 1, out.bytes.size(), f) == out.bytes.size();
    // fclose runs even after a short write, and its result counts because buffered data may fail
    // only when flushed.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        *why = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace

// The limit of 8 leaves room for a terminating zero in the 9-byte name field of a resource entry.
// With no dots or slashes allowed, a name can't lead out of the output folder.
bool resbuild_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 8) return false;
    for (char c : name) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

int resbuild(const std::string& manifest, const std::string& out_dir, const std::string& res_name,
             std::string* error) {
    std::ifstream in(manifest);
    if (!in) {
        *error = "cannot read " + manifest;
        return -1;
    }
    const std::string base = folder_of(manifest);
    Output res{res_name, {}};
    std::vector<Output> others;
    std::map<std::string, int> res_names, file_names; // lower-case name -> line
    std::string line;
    int number = 0;
    // Captures number by reference, so the message carries the line being read; returning -1 lets
    // callers write "return fail(...)".
    auto fail = [&](const std::string& why) {
        *error = manifest + ":" + std::to_string(number) + ": " + why;
        return -1;
    };
    while (std::getline(in, line)) {
        ++number;
        std::istringstream words(line);
        std::string kind, name, flag, source, extra;
        if (!(words >> kind) || kind[0] == '#') continue;
        if (!(words >> name)) return fail("missing name");
        // Only res lines carry a flag word; for other kinds the word after the name is already the
        // source. Words split at white space, so a source path can't contain spaces.
        if (kind == "res" && !(words >> flag)) return fail("missing load flag");
        if (!(words >> source)) return fail("missing source file");
        if (words >> extra) return fail("unexpected text after the source file");
        if (!resbuild_name_ok(name))
            return fail("bad name \"" + name + "\": 1 to 8 letters, digits or _");

        Bytes input;
        if (!read_file(base + "/" + source, &input)) return fail("cannot read " + source);
        std::string why;
        if (kind == "pal") {
            // Keys include the extension, so a palette may share its name with an image but not
            // with another palette.
            if (file_names.count(lower(name) + ".pal"))
                return fail("palette " + name + " given twice");
            file_names[lower(name) + ".pal"] = number;
            if (!palette_ok(input, &why)) return fail(source + ": " + why);
            others.push_back({name + ".pal", input});
            continue;
        }
        if (kind != "res" && kind != "img") return fail("unknown line kind \"" + kind + "\"");
        Bytes stored;
        uint32_t expanded = 0;
        if (!stored_form(input, &stored, &expanded, &why)) return fail(source + ": " + why);
        if (kind == "img") {
            // The resource file is searched first: an image file of the same name is dead.
            if (res_names.count(lower(name)) || file_names.count(lower(name) + ".img"))
                return fail("name \"" + name + "\" used twice");
            file_names[lower(name) + ".img"] = number;
            Bytes f;
            // Same layout as a resource entry from its two sizes onward, without the name and load
            // code.
            put32(f, expanded);
            put32(f, uint32_t(stored.size()));
            f.insert(f.end(), stored.begin(), stored.end());
            others.push_back({name + ".img", f});
            continue;
        }
        char code;
        if (flag == "disk")
            code = kLoadOnDemand;
        else if (flag == "keep")
            code = kLoadKeep;
        else if (flag == "once")
            code = '*';
        else
            return fail("unknown load flag \"" + flag + "\": disk, keep or once");
        // Names match without regard to case; a second entry would hide the first.
        if (res_names.count(lower(name)) || file_names.count(lower(name) + ".img"))
            return fail("name \"" + name + "\" used twice (first on line " +
                        std::to_string(res_names.count(lower(name))
                                           ? res_names[lower(name)]
                                           : file_names[lower(name) + ".img"]) +
                        ")");
        res_names[lower(name)] = number;
        // Zero-filled, so "logo" is stored as four letters and five zeros. The name keeps the
        // manifest's case; only the lookup keys are lowered.
        char head[9] = {};
        for (size_t i = 0; i < name.size(); ++i) head[i] = name[i];
        // Each entry is 9 name bytes, 1 load code, two 4-byte sizes, then the data: 18 bytes ahead
        // of the stored picture. The second size tells how far the next entry is.
        res.bytes.insert(res.bytes.end(), head, head + 9);
        res.bytes.push_back(uint8_t(code));
        put32(res.bytes, expanded);
        put32(res.bytes, uint32_t(stored.size()));
        res.bytes.insert(res.bytes.end(), stored.begin(), stored.end());
    }
    std::string why;
    // Written even if the manifest has no res lines, in which case the file is empty.
    if (!write_output(out_dir, res, &why)) {
        *error = why;
        return -1;
    }
    for (const auto& o : others) {
        if (!write_output(out_dir, o, &why)) {
            *error = why;
            return -1;
        }
    }
    return 0;
}
