/*
 * Converts records and packets between memory and their big-endian line form, and prints them, by
 * walking a table of field layouts. Each walker takes the fields in table order, finds one at base
 * plus its offset and switches on its type; an embedded record recurses with the same Writer,
 * Reader or TextOut, so output and input simply continue. The byte methods of Writer and Reader
 * check no bounds, so a case must ask room or has first. A refused field ends the walk, and the
 * entry points turn that into -1.
 */
#include "service/record_layout.h"

#include <cstdio>
#include <cstring>

TextOut::TextOut(char* buffer, size_t bytes) : text(buffer), size(bytes) {
    // The buffer is a valid empty string even if no put follows; with size 0 it is not touched.
    if (size > 0) text[0] = '\0';
}

void TextOut::put(const char* format, ...) {
    if (size == 0 || length + 1 >= size) return;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text + length, size - length, format, args);
    va_end(args);
    // After a formatting error the old end is terminated again, dropping whatever was partly
    // written.
    if (n < 0) {
        text[length] = '\0';
        return;
    }
    length += static_cast<size_t>(n);
    // vsnprintf returns the uncut length. With size 10 and length 6, an 8-character piece has 3
    // characters stored, length becomes 14 and is pulled back to 9, where the NUL lies.
    if (length >= size) length = size - 1;
}

namespace {

// In-memory fields may sit unaligned (the packet is packed), so go through bytes.
int32_t load32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
int16_t load16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
const uint8_t* load_ptr(const uint8_t* p) {
    const uint8_t* v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void store32(uint8_t* p, int32_t v) {
    std::memcpy(p, &v, sizeof v);
}
void store16(uint8_t* p, int16_t v) {
    std::memcpy(p, &v, sizeof v);
}
void store_ptr(uint8_t* p, const uint8_t* v) {
    std::memcpy(p, &v, sizeof v);
}

// A text in memory may lack its NUL; never read past the array.
size_t text_length(const uint8_t* field, uint16_t width) {
    // The search skips the last byte, which is reserved for the NUL, so the result is at most
    // width - 1: a full array of 21 gives 20, and width 0 gives 0.
    const void* nul = std::memchr(field, 0, width > 0 ? width - 1u : 0u);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - field)
               : (width > 0 ? width - 1u : 0u);
}

struct Writer {
    uint8_t* out;
    size_t size;
    size_t at = 0;

    // Needs at <= size, or the subtraction would wrap. Comparing this way round also avoids an
    // overflow in at + n.
    bool room(size_t n) const { return n <= size - at; }
    void byte(uint8_t b) { out[at++] = b; }
    void be16(uint16_t v) {
        byte(static_cast<uint8_t>(v >> 8));
        byte(static_cast<uint8_t>(v));
    }
    void be32(uint32_t v) {
        be16(static_cast<uint16_t>(v >> 16));
        be16(static_cast<uint16_t>(v));
    }
};

bool pack_fields(const RecordLayout& layout, const uint8_t* base, Writer& w) {
    for (uint16_t i = 0; i < layout.count; ++i) {
        const FieldLayout& f = layout.fields[i];
        const uint8_t* p = base + f.offset;
        switch (f.type) {
        case FieldType::Int32:
            if (!w.room(4)) return false;
            // The cast keeps the bit pattern, so -2 goes out as FF FF FF FE.
            w.be32(static_cast<uint32_t>(load32(p)));
            break;
        case FieldType::Int16:
            if (!w.room(2)) return false;
            w.be16(static_cast<uint16_t>(load16(p)));
            break;
        case FieldType::Char:
            if (!w.room(1)) return false;
            w.byte(*p);
            break;
        case FieldType::Text: {
            // The NUL is written here, not taken from the array: a full array without one
            // still goes out as a well-formed text of width - 1 characters.
            size_t n = text_length(p, f.width);
            if (!w.room(2 + n + 1)) return false;
            // The length counts the NUL: "ann" is sent as 00 04, the three letters and 00, and an
            // empty text as 00 01 00.
            w.be16(static_cast<uint16_t>(n + 1));
            std::memcpy(w.out + w.at, p, n);
            w.at += n;
            w.byte(0);
            break;
        }
        case FieldType::Data: {
            // As unsigned, a negative count becomes larger than kRegDataMax, so one comparison
            // refuses both ends.
            uint32_t count = static_cast<uint32_t>(load32(p));
            if (count > static_cast<uint32_t>(kRegDataMax)) return false;
            const uint8_t* data = load_ptr(base + f.dataOffset);
            if (count > 0 && data == nullptr) return false;
            if (!w.room(4 + 1 + count)) return false;
            w.be32(count);
            w.byte(0); // pad: carries nothing
            // With count 0 the pointer may be null, which memcpy should not be given.
            if (count > 0) std::memcpy(w.out + w.at, data, count);
            w.at += count;
            break;
        }
        case FieldType::Record:
            if (!pack_fields(*f.nested, p, w)) return false;
            break;
        }
    }
    return true;
}

struct Reader {
    const uint8_t* in;
    size_t length;
    size_t at = 0;

    bool has(size_t n) const { return n <= length - at; }
    uint8_t byte() { return in[at++]; }
    uint16_t be16() {
        // The high byte is read in its own statement because the operands of | have no fixed
        // evaluation order; be32 does the same with its halves.
        uint16_t hi = byte();
        return static_cast<uint16_t>(hi << 8 | byte());
    }
    uint32_t be32() {
        uint32_t hi = be16();
        return hi << 16 | be16();
    }
};

bool unpack_fields(const RecordLayout& layout, uint8_t* base, Reader& r) {
    for (uint16_t i = 0; i < layout.count; ++i) {
        const FieldLayout& f = layout.fields[i];
        uint8_t* p = base + f.offset;
        switch (f.type) {
        case FieldType::Int32:
            if (!r.has(4)) return false;
            store32(p, static_cast<int32_t>(r.be32()));
            break;
        case FieldType::Int16:
            if (!r.has(2)) return false;
            store16(p, static_cast<int16_t>(r.be16()));
            break;
        case FieldType::Char:
            if (!r.has(1)) return false;
            *p = r.byte();
            break;
        case FieldType::Text: {
            if (!r.has(2)) return false;
            uint16_t n = r.be16();
            // A valid length includes the NUL, so 0 is malformed, and one above the width would
            // overrun the array. Width 21 accepts 1 to 21.
            if (n == 0 || n > f.width || !r.has(n)) return false;
            std::memcpy(p, r.in + r.at, n);
            p[n - 1] = 0; // whatever the sender put last, the field ends here
            r.at += n;
            break;
        }
        case FieldType::Data: {
            if (!r.has(4)) return false;
            uint32_t count = r.be32();
            if (count > static_cast<uint32_t>(kRegDataMax)) return false;
            if (!r.has(1)) return false;
            r.at += 1; // pad
            if (!r.has(count)) return false;
            store32(p, static_cast<int32_t>(count));
            // No bytes are copied, so the input must outlive the use of this pointer. With count 0
            // it may point just past the input's end.
            store_ptr(base + f.dataOffset, r.in + r.at);
            r.at += count;
            break;
        }
        case FieldType::Record:
            if (!unpack_fields(*f.nested, p, r)) return false;
            break;
        }
    }
    return true;
}

} // namespace

int32_t layout_pack(const RecordLayout& layout, const void* base, uint8_t* out, size_t size) {
    Writer w{out, size};
    if (!pack_fields(layout, static_cast<const uint8_t*>(base), w)) return -1;
    return static_cast<int32_t>(w.at);
}

// Bytes after the last field are not an error here; callers compare the result with their length
// if they need an exact fit.
int32_t layout_unpack(const RecordLayout& layout, const uint8_t* in, size_t length, void* base) {
    Reader r{in, length};
    if (!unpack_fields(layout, static_cast<uint8_t*>(base), r)) return -1;
    return static_cast<int32_t>(r.at);
}

void layout_print(const RecordLayout& layout, const void* base, CharStyle style, TextOut& out) {
    const uint8_t* b = static_cast<const uint8_t*>(base);
    for (uint16_t i = 0; i < layout.count; ++i) {
        const FieldLayout& f = layout.fields[i];
        const uint8_t* p = b + f.offset;
        switch (f.type) {
        case FieldType::Int32:
            out.put(" %s=%d", f.name, static_cast<int>(load32(p)));
            break;
        case FieldType::Int16:
            out.put(" %s=%d", f.name, static_cast<int>(load16(p)));
            break;
        case FieldType::Char:
            // A zero letter gets its own form because %c would put a NUL into the text and end it
            // early for readers.
            if (style == CharStyle::Number)
                out.put(" %s=%d", f.name, static_cast<int>(*p));
            else if (*p == 0)
                out.put(" %s=''", f.name);
            else
                out.put(" %s='%c'", f.name, static_cast<char>(*p));
            break;
        case FieldType::Text:
            // The printed value is limited by precision, since the array may have no NUL for %s to
            // stop at.
            if (f.secret)
                out.put(" %s=''", f.name);
            else
                out.put(" %s='%.*s'", f.name, static_cast<int>(text_length(p, f.width)),
                        reinterpret_cast<const char*>(p));
            break;
        case FieldType::Data:
            // The bytes themselves are never shown, only how many there are.
            out.put(" %s=%d", f.name, static_cast<int>(load32(p)));
            break;
        case FieldType::Record:
            // The outer style is passed on, so a record inside a packet prints its char fields as
            // numbers.
            layout_print(*f.nested, p, style, out);
            break;
        }
    }
}
