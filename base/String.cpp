#include "base/String.h"

#include "base/mem.h"

#include <cstring>
#include <istream>
#include <new>
#include <ostream>
#include <string>

namespace {
// The characters of data up to its first NUL or length characters.
std::size_t bounded_length(const char* data, int32_t length) {
    if (!data || length <= 0) return 0;
    const void* nul = std::memchr(data, 0, std::size_t(length));
    return nul ? std::size_t(static_cast<const char*>(nul) - data) : std::size_t(length);
}
} // namespace

String::StringRep* String::makeRep(char* text, int8_t owned) {
    auto* rep = static_cast<StringRep*>(mem_alloc(sizeof(StringRep)));
    if (!rep) return nullptr;
    return new (rep) StringRep{text, 1, owned};
}

void String::drop() {
    if (!m_rep) return;
    if (--m_rep->refcount == 0) {
        if (m_rep->owned) mem_free(m_rep->text);
        mem_free(m_rep);
    }
    m_rep = nullptr;
}

String::String() : String("") {}

String::String(const char* text, Borrow borrow) {
    if (!text) return;
    if (borrow == Borrow::Yes) {
        m_rep = makeRep(const_cast<char*>(text), 0);
        return;
    }
    char* copy = mem_strdup(text);
    if (!copy) return;
    m_rep = makeRep(copy, 1);
    if (!m_rep) mem_free(copy);
}

String::String(const char* data, int32_t length) {
    std::size_t n = bounded_length(data, length);
    char* text = static_cast<char*>(mem_alloc(n + 1));
    if (!text) return;
    if (n) std::memcpy(text, data, n);
    text[n] = 0;
    m_rep = makeRep(text, 1);
    if (!m_rep) mem_free(text);
}

String::String(const String& other) : m_rep(other.m_rep) {
    if (m_rep) ++m_rep->refcount;
}

String::String(String&& other) noexcept : m_rep(other.m_rep) {
    other.m_rep = nullptr;
}

String::~String() {
    drop();
}

String& String::operator=(const String& other) {
    // Take the new reference first: other may share our representation.
    StringRep* rep = other.m_rep;
    if (rep) ++rep->refcount;
    drop();
    m_rep = rep;
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        drop();
        m_rep = other.m_rep;
        other.m_rep = nullptr;
    }
    return *this;
}

String& String::operator=(const char* text) {
    String copy(text); // before the release: text may point into our own representation
    drop();
    m_rep = copy.m_rep;
    copy.m_rep = nullptr;
    return *this;
}

String& String::release() {
    drop();
    return *this;
}

String& String::append(const char* data, int32_t length) {
    const char* old = c_str();
    std::size_t have = std::strlen(old);
    std::size_t add = bounded_length(data, length);
    char* text = static_cast<char*>(mem_alloc(have + add + 1));
    StringRep* rep = text ? makeRep(text, 1) : nullptr;
    if (!rep) {
        mem_free(text);
        drop();
        return *this;
    }
    std::memcpy(text, old, have);
    if (add) std::memcpy(text + have, data, add); // data may lie inside old: copy before drop
    text[have + add] = 0;
    drop();
    m_rep = rep;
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
    return m_rep ? int32_t(std::strlen(m_rep->text)) : 0;
}

const char* String::c_str() const {
    return m_rep ? m_rep->text : "";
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

int StringArray::append(const String& s) {
    auto* copy = new (std::nothrow) String(s);
    if (!copy) return 0;
    if (PtrList<String>::append(copy)) return 1;
    delete copy;
    return 0;
}
