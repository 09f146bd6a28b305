// The noticeboard screens' component tests: the screens fixture (headless display, built
// resources, recording owner) with a service link that only listens, so the client API's
// calls succeed and the test plays the service's side: browser replies through the browsers'
// own entry, room answers written to "A" and handed out as the main loop does.
#pragma once
#include "tests/screens/screen_fixture.h"
#include "tests/service/client2_support.h"

#include "message/RecordTable.h"
#include "platform/clock.h"
#include "service/Browser.h"
#include "service/record.h"
#include "ui/Panel.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace boardtest {

using screentest::Got;

inline RegPacket browserReply(uint8_t kind, int32_t fid, const std::vector<uint8_t>* data) {
    RegPacket p = packetOf(kind);
    if (kind == Ropen || kind == Rclose) {
        p.u.open.fid = fid;
        p.u.open.seq = 1;
    } else {
        p.u.io.fid = fid;
        p.u.io.count = data ? int32_t(data->size()) : 0;
        p.u.io.data = data && !data->empty() ? data->data() : nullptr;
    }
    return p;
}

template <class T, int32_t (*Pack)(const T*, uint8_t*)>
void packInto(std::vector<uint8_t>& out, const T& record) {
    uint8_t line[kRecordLineMax];
    const int32_t n = Pack(&record, line);
    out.insert(out.end(), line, line + n);
}

struct Row {
    int32_t id;
    const char* player;
    const char* game;
    const char* ladder;
    const char* league;
    const char* knockout;
    char kind;
};

inline proposal proposalOf(const Row& row) {
    proposal p{};
    p.id = row.id;
    std::strncpy(p.player, row.player, sizeof p.player - 1);
    std::strncpy(p.game, row.game, sizeof p.game - 1);
    std::strncpy(p.ladder, row.ladder, sizeof p.ladder - 1);
    std::strncpy(p.league, row.league, sizeof p.league - 1);
    std::strncpy(p.knockout, row.knockout, sizeof p.knockout - 1);
    std::strncpy(p.start, "15/12/126 18:00", sizeof p.start - 1);
    p.number = 2;
    p.minskill = 3;
    p.maxskill = 7;
    p.status = 'P';
    p.online = 'Y';
    p.vornakelcompliant = row.kind;
    return p;
}

inline std::vector<uint8_t> proposals(std::initializer_list<Row> rows) {
    std::vector<uint8_t> out;
    for (const Row& row : rows) packInto<proposal, proposal_pack>(out, proposalOf(row));
    return out;
}

// Whether a button is among those the panel shows.
inline bool listed(const Panel& panel, const Button* b) {
    for (int32_t i = 0; i < panel.buttons.count(); ++i)
        if (panel.buttons.at(i) == b) return true;
    return false;
}

class BoardTest : public screentest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        stream = std::make_unique<ListenStream>(&linkErrors);
        vkC = new FramedBus(stream.get(), "C", &linkErrors);
        param->nickname = "ALF";
        gameMode = 0;
    }
    void TearDown() override {
        drain();
        delete vkC;
        vkC = nullptr;
        gameMode = 0;
        ScreenTest::TearDown();
        if (m_testClock) pc_clock_system();
    }

    // Hands out what waits on "A" and "L" until both are quiet, as the main loop does.
    void serve(int most = 400) {
        for (int i = 0; i < most; ++i) {
            fidPoll();
            drain();
            if (!(vkA && vkA->ready() > 0)) {
                fidPoll();
                if (!(vkA && vkA->ready() > 0)) return;
            }
            vkDispatch();
        }
    }
    void reply(uint8_t kind, int32_t fid, const std::vector<uint8_t>* data = nullptr) {
        RegPacket p = browserReply(kind, fid, data);
        fidReply(&p);
        serve();
    }
    // Every browser still open is answered and closed: what a screen that went left behind
    // frees its fid for the next.
    void closeOpenBrowsers() {
        for (int32_t fid = 0; fid < kFidCount; ++fid)
            if (fidTable[fid]) {
                reply(Ropen, fid);
                reply(Rclose, fid);
            }
    }
    // The browser on fid answers its open, gives these records, and ends.
    void fill(int32_t fid, const std::vector<uint8_t>& records) {
        reply(Ropen, fid);
        if (!records.empty()) reply(Rread, fid, &records);
        reply(Rread, fid);
        reply(Rclose, fid);
    }
    // An answer or notice from the service side, handed to the newest screen.
    void answer(const Message& message) {
        vkA->write(message);
        serve();
    }
    // The requests the screens sent on "U", printed, read and dropped.
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        while (vkU && vkU->ready() > 0) {
            std::unique_ptr<Message> m(vkU->read());
            if (!m) break;
            std::ostringstream line;
            line << messageName(m->kind());
            printBody(line, *m);
            out.push_back(line.str());
        }
        return out;
    }
    // The registry packets sent so far, by kind.
    std::vector<SentPacket>& sent() { return stream->packets; }
    // The owner's error display requests, as "text|kind".
    std::vector<std::string> errors() const {
        std::vector<std::string> out;
        for (const Got& g : owner->got)
            if (g.kind == kind::Mdisperror) {
                // "[text,address,kind]"
                const std::string inner = g.body.substr(1, g.body.size() - 2);
                const size_t last = inner.rfind(',');
                const size_t middle = inner.rfind(',', last - 1);
                out.push_back(inner.substr(0, middle) + "|" + inner.substr(last + 1));
            }
        return out;
    }
    int cursor() const { return displaySet->display->Cursor(); }
    // The test clock stopped at the second of the log-on and the service's clock, as the
    // screens' clocks read them; the TearDown gives the system clock back.
    void clockAt(std::time_t logOn) {
        pc_clock_manual(logOn);
        param->loginClock = logOn;
        param->serviceClock = logOn;
        m_testClock = true;
    }
    // Ticks of the noticeboard's three seconds, handed to a screen as its controller sends them.
    void tick(Process* screen, int times) {
        for (int i = 0; i < times; ++i) {
            pc_clock_advance_ms(3000);
            Mtime t;
            screen->service(&t);
            drain();
        }
    }

    ErrorList linkErrors;
    std::unique_ptr<ListenStream> stream;

  private:
    bool m_testClock = false;
};

} // namespace boardtest
