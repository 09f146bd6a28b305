/*
 * Queues error records oldest first and turns them into text on demand. report finds the kind's
 * row in the table, queues a record and returns the row's result; popMessage takes the oldest
 * record and fills its row's format with the text. When no record can be made, a null slot holds
 * its place in the queue, and m_failed remembers the loss even if that slot cannot be added.
 */
#include "base/ErrorList.h"

#include "base/String.h"
#include "base/mem.h"

#include <cstring>
#include <new>

// The closing row is what stops error_kind_row, so a lookup of -1 finds nothing.
const ErrorKindRow error_kind_table[] = {
#define ERROR_KIND(kind, name, result, format) {kind, result, format},
#include "base/error_kinds.def"
#undef ERROR_KIND
    {-1, -1, nullptr},
};

namespace {
constexpr std::size_t kMessageArea = 200; // a message and its terminator
constexpr const char* kLostRecord = "[Cannot Allocate Memory for Error Message]";
constexpr const char* kUnknownFormat = "unknown error code, msg = '%s'";

// Appends up to the area's end; the area always stays terminated.
void put(char* area, std::size_t& used, const char* text, std::size_t n) {
    // One byte stays reserved for the terminator. With the unknown-kind format, "[" and the words
    // before the hole use 28 bytes, leaving 200 - 1 - 28 = 171: a text of 300 is cut to 171, and
    // the closing quote and bracket then add nothing.
    std::size_t room = kMessageArea - 1 - used;
    if (n > room) n = room;
    std::memcpy(area + used, text, n);
    used += n;
    area[used] = 0;
}

// "[" + format with text in place of its "%s" + "]", cut to fit the area. The text is put
// in verbatim: a '%' inside it is not a directive.
void format_message(char* area, const char* format, const char* text) {
    std::size_t used = 0;
    area[0] = 0;
    put(area, used, "[", 1);
    const char* hole = std::strstr(format, "%s");
    if (!hole) {
        put(area, used, format, std::strlen(format));
    } else {
        put(area, used, format, std::size_t(hole - format));
        put(area, used, text, std::strlen(text));
        put(area, used, hole + 2, std::strlen(hole + 2));
    }
    put(area, used, "]", 1);
}
} // namespace

const ErrorKindRow* error_kind_row(int kind) {
    for (const ErrorKindRow* row = error_kind_table; row->kind != -1; ++row)
        if (row->kind == kind) return row;
    return nullptr;
}

// Because this is noexcept, a null return makes the whole new expression null and no record is
// constructed, which is what report and copyFrom test for.
void* ErrorRecord::operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return mem_alloc(size);
}

void ErrorRecord::operator delete(void* p) noexcept {
    mem_free(p);
}

ErrorRecord::~ErrorRecord() {
    if (owned) mem_free(const_cast<char*>(text));
}

ErrorList::ErrorList(const ErrorList& other) {
    copyFrom(other);
}

ErrorList& ErrorList::operator=(const ErrorList& other) {
    if (this != &other) {
        m_records.clear();
        copyFrom(other);
    }
    return *this;
}

void ErrorList::copyFrom(const ErrorList& other) {
    m_failed = other.m_failed;
    m_last = other.m_last;
    for (int32_t i = 0; i < other.m_records.count(); ++i) {
        const ErrorRecord* source = other.m_records.at(i);
        ErrorRecord* copy = nullptr;
        if (source) {
            // The source may borrow its text or free it with its own record, so the copy gets its
            // own string and is marked as owning it.
            char* text = mem_strdup(source->text ? source->text : "");
            copy =
                text ? new (std::nothrow) ErrorRecord{source->kind, source->row, text, 1} : nullptr;
            if (!copy) {
                mem_free(text);
                m_failed = 1; // kept below as a lost record
            }
        }
        if (!m_records.append(copy)) {
            delete copy;
            m_failed = 1;
        }
    }
}

int32_t ErrorList::report(int kind, const char* text, int32_t owned) {
    if (!text) text = "";
    const ErrorKindRow* row = error_kind_row(kind);
    auto* record = new (std::nothrow) ErrorRecord{int8_t(kind), row, text, owned};
    if (!record) {
        // The text is ours to free once handed over, stored or not.
        if (owned) mem_free(const_cast<char*>(text));
        m_failed = 1;
        m_last = -1;
        if (!m_records.append(nullptr)) return -1; // a placeholder for the lost record
        return m_last;
    }
    m_last = row ? row->result : -1;
    if (!m_records.append(record)) {
        // Deleting the record also frees an owned text, so it must not be freed here as well.
        delete record;
        m_failed = 1;
        m_last = -1;
        return -1;
    }
    return m_last;
}

// A lost record's slot also comes back as null, so null alone does not prove that the queue is
// empty.
ErrorRecord* ErrorList::pop() {
    if (m_records.count() <= 0) return nullptr;
    return m_records.remove(0);
}

int32_t ErrorList::popMessage(String& out) {
    char area[kMessageArea];
    // An unusable array counts -1 and so goes on to the m_failed test.
    if (m_records.count() > 0) {
        ErrorRecord* record = m_records.remove(0);
        if (!record) {
            std::strcpy(area, kLostRecord);
        } else {
            format_message(area, record->row ? record->row->format : kUnknownFormat,
                           record->text ? record->text : "");
            delete record;
        }
    } else if (m_failed) {
        std::strcpy(area, kLostRecord);
        // Reset so that a loop draining the list gets this message once and then 0.
        m_failed = 0;
    } else {
        return 0;
    }
    out = area;
    return 1;
}

void ErrorList::clear() {
    m_failed = 0;
    m_last = 0;
    m_records.clear();
}
