#include "service/Browser.h"

#include "base/text.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/api.h"
#include "service/api_internal.h"
#include "service/registry.h"

#include <cstdio>
#include <cstring>

namespace {
#define BROWSER(code, cls, path, rec, stride)                                                      \
    Browser* make##cls() {                                                                         \
        return new cls();                                                                          \
    }
#include "service/browser.def"
#undef BROWSER

int32_t sendOpen(Browser* browser, int32_t fid, const char* path, const char* filter);

// An open asked for while the fid's abandoned browser was still closing: it goes out once
// that close has been answered.
struct WaitingOpen {
    Browser* browser = nullptr; // owned while it waits
    char path[kBrowserPathMax] = {};
    char filter[kBrowserPathMax] = {};
};
WaitingOpen g_waitingOpen[kFidCount];

void dropWaitingOpen(int32_t fid) {
    delete g_waitingOpen[fid].browser;
    g_waitingOpen[fid] = WaitingOpen{};
}

void release(int32_t fid);

// A browser that no Rclose will end: the screen still hears that its fid is free, as it would
// after a close, so a screen waiting for the end of its search always sees one.
void releaseWithClose(int32_t fid) {
    if (!fidTable[fid]) return;
    // An abandoned browser's screen has gone: nobody waits for its end.
    const bool heard = !(fidTable[fid]->flags & kBrowserAbandoned);
    const Address owner = fidTable[fid]->owner;
    release(fid);
    if (heard) writeAnswer(Aclose(fid, 0), owner);
}

void release(int32_t fid) {
    delete fidTable[fid];
    fidTable[fid] = nullptr;
    WaitingOpen& waiting = g_waitingOpen[fid];
    if (!waiting.browser) return;
    fidTable[fid] = waiting.browser;
    waiting.browser = nullptr;
    // Nothing will answer an open that never left: its screen hears that the fid is free.
    if (sendOpen(fidTable[fid], fid, waiting.path, waiting.filter) != 0) releaseWithClose(fid);
}

// Each send marks the browser busy first: its reply clears it.
int32_t sendOpen(Browser* browser, int32_t fid, const char* path, const char* filter) {
    browser->flags |= kBrowserBusy;
    browser->asked = Popen;
    RegPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = Popen;
    packet.u.open.fid = fid;
    copyText(packet.u.open.name, sizeof packet.u.open.name, path);
    copyText(packet.u.open.filter, sizeof packet.u.open.filter, filter);
    return apiSend(&packet);
}

int32_t sendRead(Browser* browser, int32_t fid) {
    browser->flags |= kBrowserBusy | kBrowserReading;
    browser->asked = Pread;
    RegPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = Pread;
    packet.u.io.fid = fid;
    packet.u.io.count = kBrowserReadSize;
    packet.u.io.offset = browser->offset;
    return apiSend(&packet);
}

int32_t sendClose(Browser* browser, int32_t fid) {
    browser->flags |= kBrowserBusy;
    browser->asked = Pclose;
    RegPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = Pclose;
    packet.u.fid = fid;
    return apiSend(&packet);
}

// The three checks of the screen's calls on an open browser.
Browser* usable(int32_t fid) {
    if (fid < 0 || fid >= kFidCount) {
        vkErrorText = vkTextBadFid;
        return nullptr;
    }
    Browser* browser = fidTable[fid];
    if (!browser) {
        vkErrorText = vkTextNotInUse;
        return nullptr;
    }
    if (browser->flags & kBrowserBusy) {
        vkErrorText = vkTextInUse;
        return nullptr;
    }
    return browser;
}

void deliver(Browser* browser, int32_t fid) {
    if (browser->flags & kBrowserEnded) {
        writeAnswer(Anext(fid, 0), browser->owner);
        return;
    }
    // A read that decoded nothing leaves no record at this index: the answer is empty.
    int32_t handle =
        browser->delivered < browser->count() ? browser->handleAt(browser->delivered) : 0;
    writeAnswer(Anext(fid, handle), browser->owner);
    if (handle != 0) ++browser->delivered;
}

// The table is read to its end: the close goes out at once.
void end(Browser* browser, int32_t fid) {
    browser->flags |= kBrowserEnded;
    if (sendClose(browser, fid) != 0) browser->flags |= kBrowserOrphan;
}

// The answer of an abandoned browser has come: the close goes out instead of the answer.
bool closeAbandoned(Browser* browser, int32_t fid) {
    if (!(browser->flags & kBrowserAbandoned)) return false;
    browser->flags &= uint8_t(~kBrowserWaiting);
    if (sendClose(browser, fid) != 0) release(fid);
    return true;
}

void opened(int32_t fid, int32_t size, int32_t seq) {
    if (fid < 0 || fid >= kFidCount) {
        vkErrorText = vkTextBadFid;
        return;
    }
    Browser* browser = fidTable[fid];
    if (!browser) return;
    browser->flags &= uint8_t(~kBrowserBusy);
    if (closeAbandoned(browser, fid)) return;
    browser->clear();
    writeAnswer(Aopen(fid, seq, size), browser->owner);
}

void readReply(int32_t fid, const uint8_t* data, int32_t count) {
    if (fid < 0 || fid >= kFidCount || !fidTable[fid]) return;
    Browser* browser = fidTable[fid];
    if (!(browser->flags & kBrowserReading)) return; // not the answer to a read of ours
    browser->flags &= uint8_t(~(kBrowserBusy | kBrowserReading));
    if (closeAbandoned(browser, fid)) return;
    if (count > 0 && data) {
        int32_t used = 0;
        int32_t decoded = 0;
        while (used < count) {
            int32_t n = browser->decode(data + used, count - used);
            if (n <= 0) break;
            used += n;
            ++decoded;
            browser->offset += browser->stride;
        }
        // Nothing would unpack: reading the same offset again would give the same bytes, so
        // the table ends here.
        if (decoded == 0) end(browser, fid);
    } else {
        end(browser, fid);
    }
    if (browser->flags & kBrowserWaiting) {
        browser->flags &= uint8_t(~kBrowserWaiting);
        browser->flags |= kBrowserDue;
    }
    // With no close on its way nothing else would free the fid.
    if ((browser->flags & kBrowserOrphan) && !(browser->flags & kBrowserDue)) release(fid);
}

void closed(int32_t fid, int32_t seq) {
    if (fid < 0 || fid >= kFidCount || !fidTable[fid]) return;
    if (fidTable[fid]->flags & kBrowserAbandoned) return release(fid);
    fidTable[fid]->flags &= uint8_t(~kBrowserBusy);
    writeAnswer(Aclose(fid, seq), fidTable[fid]->owner);
    fidPoll();
    release(fid);
}
} // namespace

const BrowserType browserTypes[kBrowserTypeCount] = {
#define BROWSER(code, cls, path, rec, stride) {code, #cls, path, RECORD_##rec, stride, make##cls},
#include "service/browser.def"
#undef BROWSER
};

Browser* fidTable[kFidCount] = {};

void browserPath(int32_t type, const char* name, char* out, size_t size) {
    if (!out || size == 0) return;
    out[0] = '\0';
    if (type < 0 || type >= kBrowserTypeCount) return;
    const char* path = browserTypes[type].path;
    if (name && name[0]) {
        std::snprintf(out, size, "%s/%s", path, name);
    } else {
        std::snprintf(out, size, "%s", path);
    }
}

int32_t fidOpen(int32_t type, int32_t fid, const char* name, const char* filter) {
    if (fid < 0 || fid >= kFidCount) {
        vkErrorText = vkTextBadFid;
        return -1;
    }
    // A browser whose screen has gone holds the fid only until its close is answered.
    const bool closing =
        fidTable[fid] && (fidTable[fid]->flags & kBrowserAbandoned) && !g_waitingOpen[fid].browser;
    if (fidTable[fid] && !closing) {
        vkErrorText = vkTextInUse;
        return -1;
    }
    if (type < 0 || type >= kBrowserTypeCount) {
        vkErrorText = vkTextBadBrowser;
        return -1;
    }
    Browser* browser = browserTypes[type].make();
    browser->owner = apiRequester();
    char path[kBrowserPathMax];
    browserPath(type, name, path, sizeof path);
    if (closing) {
        WaitingOpen& waiting = g_waitingOpen[fid];
        waiting.browser = browser;
        copyText(waiting.path, sizeof waiting.path, path);
        copyText(waiting.filter, sizeof waiting.filter, filter);
        return 0;
    }
    fidTable[fid] = browser;
    if (sendOpen(browser, fid, path, filter) != 0) {
        // Nothing will answer an open that never left: the fid stays free.
        release(fid);
        vkErrorText = vkTextOperationFailed;
        return -1;
    }
    return 0;
}

int32_t fidNext(int32_t fid) {
    Browser* browser = usable(fid);
    if (!browser) return -1;
    if (browser->flags & kBrowserEnded) {
        browser->flags |= kBrowserDue;
        return 0;
    }
    if (browser->count() == 0 || browser->count() == browser->delivered) {
        if (!(browser->flags & kBrowserReading) && sendRead(browser, fid) != 0) {
            release(fid);
            vkErrorText = vkTextOperationFailed;
            return -1;
        }
        browser->flags |= kBrowserWaiting;
    } else if (browser->delivered < browser->count()) {
        browser->flags |= kBrowserDue;
    } else {
        browser->flags |= kBrowserWaiting;
    }
    return 0;
}

int32_t fidClose(int32_t fid) {
    Browser* browser = usable(fid);
    if (!browser) return -1;
    if (sendClose(browser, fid) != 0) {
        release(fid);
        vkErrorText = vkTextOperationFailed;
        return -1;
    }
    return 0;
}

int32_t fidAbandon(int32_t fid) {
    if (fid < 0 || fid >= kFidCount) {
        vkErrorText = vkTextBadFid;
        return -1;
    }
    Browser* browser = fidTable[fid];
    if (!browser) {
        vkErrorText = vkTextNotInUse;
        return -1;
    }
    // The screen going is the one whose open waits: the old close goes on alone.
    if (g_waitingOpen[fid].browser) {
        dropWaitingOpen(fid);
        return 0;
    }
    // Nobody is left to take a record or an end.
    browser->flags &= uint8_t(~(kBrowserDue | kBrowserWaiting));
    browser->flags |= kBrowserAbandoned;
    // Busy: the answer on its way is met by the close, or is the close's own.
    if (browser->flags & kBrowserBusy) return 0;
    if (sendClose(browser, fid) != 0) release(fid);
    return 0;
}

void fidPoll() {
    for (int32_t fid = 0; fid < kFidCount; ++fid) {
        Browser* browser = fidTable[fid];
        if (!browser || !(browser->flags & kBrowserDue)) continue;
        browser->flags &= uint8_t(~kBrowserDue);
        deliver(browser, fid);
        if (browser->flags & kBrowserOrphan) release(fid);
    }
}

void fidReply(const RegPacket* packet) {
    if (!packet) return;
    switch (packet->kind) {
    case Ropen:
        opened(packet->u.open.fid, packet->u.open.size, packet->u.open.seq);
        break;
    case Rread:
        readReply(packet->u.io.fid, packet->u.io.data, packet->u.io.count);
        break;
    case Rclose:
        closed(packet->u.open.fid, packet->u.open.seq);
        break;
    default:
        break;
    }
}

void fidRefused(uint8_t kind) {
    if (kind != Popen && kind != Pread && kind != Pclose) return;
    int32_t waiting = -1;
    for (int32_t fid = 0; fid < kFidCount; ++fid) {
        Browser* browser = fidTable[fid];
        if (!browser || !(browser->flags & kBrowserBusy) || browser->asked != kind) continue;
        if (waiting >= 0) return;
        waiting = fid;
    }
    if (waiting >= 0) releaseWithClose(waiting);
}

void fidRefusedOn(int32_t fid, uint8_t kind, const Merror& refusal) {
    Browser* browser = fid >= 0 && fid < kFidCount ? fidTable[fid] : nullptr;
    writeAnswer(refusal, browser ? browser->owner : Address());
    if (browser && (browser->flags & kBrowserBusy) && browser->asked == kind) releaseWithClose(fid);
}

void fidReset() {
    // The visit has ended: an open waiting for its fid has no line to go out on.
    for (int32_t fid = 0; fid < kFidCount; ++fid) dropWaitingOpen(fid);
    for (int32_t fid = 0; fid < kFidCount; ++fid) releaseWithClose(fid);
}
