// The viewer in a frame at (100, 50), 300 by 200, with its six buttons in a column at x 20
// (page up first, 20 pixels apart), over the page fixture; pages are files in the test's
// directory, "~" standing for ".".
#pragma once
#include "base/log.h"
#include "html/Html.h"
#include "html/chunks.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/api.h"
#include "tests/html/page_fixture.h"
#include "ui/Button.h"

#include <sys/stat.h>

class ViewerTest : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        chunk_cache_clear();
        m_full = new_frame(640, 480);
        area = new_frame(300, 200, 100, 50);
        up = std::make_unique<BitMap>("navup");
        down = std::make_unique<BitMap>("navdn");
        grey = std::make_unique<BitMap>("navgr");
        for (int i = 0; i < kHtmlButtons; ++i) {
            m_buttons.emplace_back(std::make_unique<Button>(
                "nav", m_full, Rect(20, 50 + 20 * i, 10, 10), down.get(), grey.get(), up.get()));
            buttons[i] = m_buttons.back().get();
        }
        mkdir("help", 0700);
    }
    void TearDown() override {
        viewer.reset();
        if (m_api) {
            vkState.connected = 0;
            (void)vkClose();
        }
        openLog("nul");
        chunk_cache_clear();
        m_buttons.clear();
        PageTest::TearDown();
    }
    void page_file(const std::string& name, const std::string& text) {
        write_file(name.c_str(), Bytes(text.begin(), text.end()));
    }
    // A viewer whose screen takes the board link when boardLink is set, as the welcome page's.
    Html* open(const char* start, bool boardLink = false) {
        viewer = std::make_unique<Html>(display.get(), area, buttons, start, ".", boardLink);
        return viewer.get();
    }
    Page* page() const {
        return viewer && viewer->top >= 0 ? viewer->history[viewer->top] : nullptr;
    }
    std::string address() const { return page() ? page()->address : "(none)"; }
    int32_t position() const { return page()->scroll[page()->scroll_index]; }
    // A click on a navigation button: down and up over its middle.
    int click(int button) {
        Point at(25, 55 + 20 * button);
        (void)viewer->Mouse(2, at);
        return viewer->Mouse(3, at);
    }
    int click_at(Point at) {
        (void)viewer->Mouse(2, at);
        return viewer->Mouse(3, at);
    }
    // The client API open and, for the viewer, connected: requests queue on "U" unsent.
    void connected_api() {
        ASSERT_EQ(vkOpen(), 0);
        m_api = true;
        vkState.connected = 1;
    }
    // The chunk requests the viewer made, as "address#number".
    std::vector<std::string> requests() {
        std::vector<std::string> out;
        while (vkU && vkU->ready() > 0) {
            std::unique_ptr<Message> m(vkU->read());
            if (!m) break;
            if (auto* r = message_cast<UrequestChunk>(m.get()))
                out.push_back(std::string(r->url.c_str()) + "#" + std::to_string(r->number));
            if (auto* f = message_cast<UsubmitForm>(m.get()))
                out.push_back("form " + std::string(f->action.c_str()) + ":" + f->text.c_str());
        }
        return out;
    }
    std::string log_text() {
        logStream.flush();
        std::ifstream in("viewer.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Frame* area = nullptr;
    Button* buttons[kHtmlButtons] = {};
    std::unique_ptr<BitMap> up, down, grey;
    std::unique_ptr<Html> viewer;

  private:
    Frame* m_full = nullptr;
    std::vector<std::unique_ptr<Button>> m_buttons;
    bool m_api = false;
};
