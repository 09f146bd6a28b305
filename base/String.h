// String: a handle to a shared, reference-counted, NUL-terminated text. Copies share one
// representation and allocate nothing; every change builds a new representation, so other
// holders never see it. The null handle (what a failed allocation leaves) reads as "".
//
// StringArray: the owning list of heap Strings, with find and sort by comparator.
#pragma once
#include "base/PtrArray.h"

#include <cstdint>
#include <iosfwd>

class String {
  public:
    // Borrow::Yes keeps the caller's pointer instead of copying; the caller then keeps that
    // text alive and unchanged while any copy of the String exists.
    enum class Borrow { No, Yes };

    String();
    String(const char* text, Borrow borrow = Borrow::No); // null text: the null handle
    String(const char* data, int32_t length); // up to the first NUL or length characters
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text); // the text may lie inside this String's own
    String& release();
    String& append(const char* data, int32_t length);
    String& append(const char* text);
    String& operator+=(const String& other);
    String& operator+=(const char* text);

    int32_t length() const;    // counted on every call
    const char* c_str() const; // "" for the null handle
    operator const char*() const { return c_str(); }
    bool isNull() const { return m_rep == nullptr; }

    // Comparators for StringArray: sort gets pointers to two slots, find gets the key (a
    // String) and an element. Byte-wise and case-sensitive, negative / 0 / positive.
    static int compareItems(const void* a, const void* b);
    static int compareKey(const void* key, const void* item);

  private:
    struct StringRep {
        char* text;       // never null
        int32_t refcount; // 1 when made
        int8_t owned;     // 1 when the text is freed with the representation
    };
    static StringRep* makeRep(char* text, int8_t owned);
    void drop();

    StringRep* m_rep = nullptr;
};

String operator+(const String& a, const String& b);
bool operator==(const String& a, const String& b);
bool operator==(const String& a, const char* b);
std::ostream& operator<<(std::ostream& out, const String& s);
std::istream& operator>>(std::istream& in, String& s);

class StringArray : public PtrList<String> {
  public:
    StringArray() : PtrList<String>(10, 10) {}
    using PtrList<String>::append;
    // Stores a heap copy of s (the copy shares s's text): 1 stored, 0 no memory.
    [[nodiscard]] int append(const String& s);
};
