// Server-table browsers: the client's view of one service table opened on a file id. The
// screen opens it, asks for one record at a time (each comes as Anext on "A") and closes it;
// the browser reads the table in pieces of up to 4096 bytes and keeps the decoded records,
// which stay valid until the browser goes.
#pragma once
#include "base/PtrArray.h"
#include "message/Address.h"
#include "message/RecordTable.h"
#include "service/record.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class Merror;
struct RegPacket;

constexpr int32_t kFidCount = 20;
constexpr int32_t kBrowserTypeCount = 15;
constexpr int32_t kBrowserReadSize = 4096;
// The longest path a browser sends: the packet's name field holds 127 characters.
constexpr size_t kBrowserPathMax = 128;

enum BrowserFlag : uint8_t {
    kBrowserWaiting = 0x01,   // a next found nothing buffered
    kBrowserDue = 0x02,       // a record or the end goes out at the next poll
    kBrowserBusy = 0x04,      // an open, read or close is on its way
    kBrowserReading = 0x08,   // a read is on its way
    kBrowserAbandoned = 0x10, // its screen has gone: the answer on its way meets a close
    kBrowserEnded = 0x20,     // the table has been read to its end
    kBrowserOrphan = 0x40,    // the close could not be sent: nothing will answer it
};

class Browser {
  public:
    Browser(uint8_t type, int16_t stride) : type(type), stride(stride) {}
    virtual ~Browser() = default;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    virtual int16_t count() const = 0;
    virtual void clear() = 0;
    virtual const void* at(int16_t index) const = 0;
    // Unpacks one record from the bytes into the list: the bytes consumed, 0 when refused.
    virtual int32_t decode(const uint8_t* bytes, int32_t n) = 0;
    // The record's reference for Anext, 0 for none.
    virtual int32_t handleAt(int16_t index) const = 0;

    uint8_t type;
    uint8_t flags = 0;
    uint8_t asked = 0; // the kind of the request on its way while busy
    Address owner;     // the opening screen's channel on "A": its answers go there
    int16_t delivered = 0;
    int32_t offset = 0;
    int16_t stride;
};

// A browser over one record type: the records are owned by its list and can be looked up by
// their reference while they live.
template <class T, int32_t (*Unpack)(const uint8_t*, T*, int32_t)>
class RecordBrowser : public Browser {
  public:
    RecordBrowser(uint8_t type, int16_t stride) : Browser(type, stride) {}
    ~RecordBrowser() override { forget(); }
    int16_t count() const override { return int16_t(m_list.count()); }
    void clear() override {
        forget();
        m_list.clear();
    }
    const void* at(int16_t index) const override { return m_list.at(index); }
    int32_t handleAt(int16_t index) const override {
        return index >= 0 && size_t(index) < m_handles.size() ? m_handles[size_t(index)] : 0;
    }
    int32_t decode(const uint8_t* bytes, int32_t n) override {
        T* record = new T{};
        int32_t used = Unpack(bytes, record, n);
        if (used <= 0 || !m_list.append(record)) {
            delete record;
            return 0;
        }
        m_handles.push_back(recordTable().add(record));
        return used;
    }

  private:
    void forget() {
        for (int32_t handle : m_handles) recordTable().remove(handle);
        m_handles.clear();
    }
    PtrList<T> m_list{10, 10};
    std::vector<int32_t> m_handles;
};

#define BROWSER(code, cls, path, rec, stride)                                                      \
    class cls final : public RecordBrowser<rec, rec##_unpack> {                                    \
      public:                                                                                      \
        cls() : RecordBrowser<rec, rec##_unpack>(code, stride) {}                                  \
    };
#include "service/browser.def"
#undef BROWSER

struct BrowserType {
    uint8_t code;
    const char* name; // the class
    const char* path;
    uint8_t record; // the record type code
    int16_t stride;
    Browser* (*make)();
};
extern const BrowserType browserTypes[kBrowserTypeCount];

// The open browsers by fid; null where the fid is free.
extern Browser* fidTable[kFidCount];

// The screens' three calls: 0 sent, or -1 with vkErrorText. An open on a fid whose browser
// has been abandoned waits for that one's close to be answered, then goes out.
[[nodiscard]] int32_t fidOpen(int32_t type, int32_t fid, const char* name, const char* filter);
[[nodiscard]] int32_t fidNext(int32_t fid);
[[nodiscard]] int32_t fidClose(int32_t fid);
// For a screen that goes away, perhaps in the middle of its search: closes the browser now
// when nothing of it is on its way, else as soon as the outstanding answer arrives. Nothing of
// it is handed out any more, not even its Aclose, which could only reach some other screen;
// the fid comes free when the close is answered or refused. 0, or -1 with vkErrorText when the
// fid holds no browser.
[[nodiscard]] int32_t fidAbandon(int32_t fid);
// Hands out every browser's due record or end, lower fids first, at most one each.
void fidPoll();
// Ropen, Rread and Rclose; other kinds are ignored.
void fidReply(const RegPacket* packet);
// The service refused a request of this kind (an Rerror names no fid): the one browser
// waiting on such a request is released with an Aclose, as nothing else will answer it. When
// several wait, which one was refused is unknown and all are kept.
void fidRefused(uint8_t kind);
// The service refused the request of this kind that the browser on fid had out: the refusal
// goes to the browser's screen, and the browser is released with an Aclose, as nothing else
// will answer it.
void fidRefusedOn(int32_t fid, uint8_t kind, const Merror& refusal);
// Drops every browser, each with an Aclose: the visit they belonged to has ended.
void fidReset();
// The type's path, or path "/" name; empty for a code outside the table. Cut to fit size.
void browserPath(int32_t type, const char* name, char* out, size_t size);
