#include "base/String.h"

#include "base/mem.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string>
#include <utility>

namespace {
// The characters of data up to its first NUL or length characters.
std::size_t bounded_length(const char* data, int32_t length) {
    if (!data || length <= 0) return 0;
    const void* nul = std::memchr(data, 0, std::size_t(length));
    return nul ? std::size_t(static_cast<const char*>(nul) - data) : std::size_t(length);
}
} // namespace

String::StringRep* String::makeRep(std::size_t room) {
    auto* rep = static_cast<StringRep*>(mem_alloc(sizeof(StringRep) + room));
    if (!rep) return nullptr;
    return new (rep) StringRep{1};
}

String::String(StringRep* rep, const char* text) : m_rep(rep), m_text(text) {
    if (m_rep) ++m_rep->refcount;
}

void String::drop() {
    if (m_rep && --m_rep->refcount == 0) mem_free(m_rep);
    m_rep = nullptr;
    m_text = nullptr;
}

String::String() : m_text("") {}

String::String(const char* text, Borrow borrow) {
    if (!text) return;
    if (borrow == Borrow::Yes) {
        // Nothing is freed, so nothing needs counting.
        m_text = text;
        return;
    }
    std::size_t n = std::strlen(text) + 1;
    m_rep = makeRep(n);
    if (!m_rep) return;
    m_text = static_cast<const char*>(std::memcpy(textOf(m_rep), text, n));
}

String::String(const char* data, int32_t length) {
    std::size_t n = bounded_length(data, length);
    m_rep = makeRep(n + 1);
    if (!m_rep) return;
    char* text = textOf(m_rep);
    if (n) std::memcpy(text, data, n);
    text[n] = 0;
    m_text = text;
}

String::String(const String& other) : m_rep(other.m_rep), m_text(other.m_text) {
    if (m_rep) ++m_rep->refcount;
}

String::String(String&& other) noexcept : m_rep(other.m_rep), m_text(other.m_text) {
    other.m_rep = nullptr;
    other.m_text = nullptr;
}

String::~String() {
    drop();
}

String& String::operator=(const String& other) {
    // Take the new reference first: other may share our representation.
    StringRep* rep = other.m_rep;
    const char* text = other.m_text;
    if (rep) ++rep->refcount;
    drop();
    m_rep = rep;
    m_text = text;
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        drop();
        m_rep = other.m_rep;
        m_text = other.m_text;
        other.m_rep = nullptr;
        other.m_text = nullptr;
    }
    return *this;
}

String& String::operator=(const char* text) {
    String copy(text); // before the release: text may point into our own representation
    return *this = std::move(copy);
}

String& String::release() {
    drop();
    return *this;
}

String& String::append(const char* data, int32_t length) {
    const char* old = c_str();
    std::size_t have = std::strlen(old);
    std::size_t add = bounded_length(data, length);
    StringRep* rep = makeRep(have + add + 1);
    if (!rep) {
        drop();
        return *this;
    }
    char* text = textOf(rep);
    std::memcpy(text, old, have);
    if (add) std::memcpy(text + have, data, add); // data may lie inside old: copy before drop
    text[have + add] = 0;
    drop();
    m_rep = rep;
    m_text = text;
    return *this;
}

String& String::append(const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    return append(text, n > INT32_MAX ? INT32_MAX : int32_t(n));
}

String& String::operator+=(const String& other) {
    String keep(other); // other may be *this
    return append(keep.c_str());
}

String& String::operator+=(const char* text) {
    return append(text);
}

int32_t String::length() const {
    return m_text ? int32_t(std::strlen(m_text)) : 0;
}

const char* String::c_str() const {
    return m_text ? m_text : "";
}

int String::compareItems(const void* a, const void* b) {
    const String* x = *static_cast<const String* const*>(a);
    const String* y = *static_cast<const String* const*>(b);
    return std::strcmp(x->c_str(), y->c_str());
}

int String::compareKey(const void* key, const void* item) {
    return std::strcmp(static_cast<const String*>(key)->c_str(),
                       static_cast<const String*>(item)->c_str());
}

String operator+(const String& a, const String& b) {
    String sum(a.c_str());
    // Without a's text the sum would come out as b alone, a wrong text that looks right.
    if (sum.isNull()) return sum;
    sum += b;
    return sum;
}

bool operator==(const String& a, const String& b) {
    return a.c_str() == b.c_str() || std::strcmp(a.c_str(), b.c_str()) == 0;
}

bool operator==(const String& a, const char* b) {
    if (!b) b = "";
    return a.c_str() == b || std::strcmp(a.c_str(), b) == 0;
}

std::ostream& operator<<(std::ostream& out, const String& s) {
    return out << s.c_str();
}

std::istream& operator>>(std::istream& in, String& s) {
    // Everything after the leading white space, line ends included, up to the end.
    s = "";
    in >> std::ws;
    std::string rest;
    char c;
    while (in.get(c)) rest.push_back(c);
    s.append(rest.data(), int32_t(rest.size()));
    return in;
}

// --- StringPool ------------------------------------------------------------------------------

namespace {
// Blocks grow to this: a small file takes a block or two of its own size, a large one a block
// in many allocations rather than one per text.
constexpr std::size_t kPoolBlockLimit = 64 * 1024;
// A text longer than this takes an allocation of its own instead of ending a block early.
constexpr std::size_t kPoolLongestText = kPoolBlockLimit / 16;
} // namespace

StringPool::~StringPool() {
    releaseBlock();
}

void StringPool::releaseBlock() {
    if (m_block && --m_block->refcount == 0) mem_free(m_block);
    m_block = nullptr;
    m_free = nullptr;
    m_room = 0;
}

String StringPool::make(const char* data, int32_t length) {
    std::size_t n = bounded_length(data, length);
    if (n >= kPoolLongestText) return String(data, length);
    if (n + 1 > m_room) {
        const std::size_t room = std::max(m_nextSize, n + 1);
        String::StringRep* block = String::makeRep(room);
        if (!block) return String(static_cast<const char*>(nullptr));
        releaseBlock();
        m_block = block;
        m_free = String::textOf(block);
        m_room = room;
        if (m_nextSize < kPoolBlockLimit) m_nextSize *= 2;
    }
    char* text = m_free;
    if (n) std::memcpy(text, data, n);
    text[n] = 0;
    m_free += n + 1;
    m_room -= n + 1;
    return String(m_block, text);
}

// --- StringList ------------------------------------------------------------------------------

StringList::~StringList() {
    clear();
    if (!holdsFirstInside()) mem_free(m_items);
}

int StringList::reserve(int32_t capacity) {
    if (capacity <= m_capacity) return 1;
    // A String is two pointers and nothing points back at a handle, so the array moves as
    // bytes: a long list grows in place or by remapping instead of being copied each time.
    const std::size_t size = sizeof(String) * std::size_t(capacity);
    void* grown;
    if (holdsFirstInside()) {
        grown = mem_alloc(size);
        if (grown && m_count) std::memcpy(grown, static_cast<void*>(m_items), sizeof(String));
    } else {
        grown = mem_realloc(static_cast<void*>(m_items), size);
    }
    if (!grown) return 0;
    m_items = static_cast<String*>(grown);
    m_capacity = capacity;
    return 1;
}

int StringList::append(const String& s) {
    String copy(s); // s may be one of ours, which growing moves
    if (m_count == m_capacity) {
        if (m_capacity > INT32_MAX / 2) return 0;
        if (!reserve(m_capacity * 2)) return 0;
    }
    new (m_items + m_count) String(std::move(copy));
    ++m_count;
    return 1;
}

void StringList::clear() {
    while (m_count > 0) m_items[--m_count].~String();
}

// --- StringArray -----------------------------------------------------------------------------

int StringArray::append(const String& s) {
    auto* copy = new (std::nothrow) String(s);
    if (!copy) return 0;
    if (PtrList<String>::append(copy)) return 1;
    delete copy;
    return 0;
}
