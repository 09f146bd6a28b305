// ErrorList: the queue of errors that must outlive the call that met them. Each report names
// a kind; the kind fixes the result code and the message format through error_kind_table.
// The result of the latest report is sticky: only clear() resets it.
#pragma once
#include "base/PtrArray.h"

#include <cstddef>
#include <cstdint>
#include <new>

class String;

enum ErrorKind : int8_t {
#define ERROR_KIND(kind, name, result, format) name = kind,
#include "base/error_kinds.def"
#undef ERROR_KIND
};

struct ErrorKindRow {
    int8_t kind;        // -1 ends the table
    int32_t result;     // what a report of this kind returns
    const char* format; // one "%s" for the reporter's text
};
extern const ErrorKindRow error_kind_table[];
const ErrorKindRow* error_kind_row(int kind); // null for a kind without a row

struct ErrorRecord {
    int8_t kind;
    const ErrorKindRow* row; // null for a kind the table does not hold
    const char* text;        // the reporter's text, not copied
    int32_t owned;           // 1: text came from the base heap and is freed with the record
    ~ErrorRecord();

    // Records live on the base heap, so that a failed allocation follows its rules.
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
};

class ErrorList {
  public:
    ErrorList() = default;
    ErrorList(const ErrorList& other);
    ErrorList& operator=(const ErrorList& other);
    ~ErrorList() = default;

    // Queues a record and returns its kind's result (-1 for a kind without a row).
    int32_t report(int kind, const char* text, int32_t owned = 0);
    int32_t report(int kind) { return report(kind, ""); }
    int32_t outOfMemory(const char* text, int32_t owned = 0) {
        return report(errOutOfMemory, text, owned);
    }

    ErrorRecord* pop(); // the oldest record, now the caller's; null when empty
    // Formats and removes the oldest record into out: 1 when a message was stored, 0 when
    // there was nothing to report (out untouched).
    [[nodiscard]] int32_t popMessage(String& out);
    int32_t lastResult() const { return m_last; }
    void clear();

  private:
    void copyFrom(const ErrorList& other);

    PtrList<ErrorRecord> m_records{10, 10}; // oldest first; a null slot is a lost record
    int32_t m_failed = 0;                   // 1 once a report could not be stored
    int32_t m_last = 0;
};
