// The viewer end to end: the harness panel fetches the service's pages and a picture through
// the whole road (driver, emulated UART and modem, terminal server, TCP, the real link) from
// the test service, follows a link, goes back and submits a form whose file comes back.
#include "html/chunks.h"
#include "message/QueueBus.h"
#include "service/api.h"
#include "tests/html/page_fixture.h"
#include "tests/html/viewer_harness.h"
#include "tools/road.h"

#include <chrono>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Fixture that fills a content folder, logs in through the road and then pumps both ends by hand.
// The client and the service move only while until() runs, so a test starts an action, waits on a
// condition and then looks at the page, the screen or the session.
class ViewerRoad : public PageTest {
  protected:
    void SetUp() override {
        PageTest::SetUp();
        // The chunk cache outlives a single test, so it is emptied here and in TearDown; a picture
        // left from an earlier test could otherwise stand in for one fetched over the road.
        chunk_cache_clear();
        vkWaitLimits = VkWaitLimits{};
        vkErrors.clear();
        folder = fs::current_path() / "content";
        fs::create_directories(folder / "files");
        for (const char* page : {"v14c.htm", "news.htm"})
            fs::copy_file(fs::path(VK_SOURCE_DIR) / "assets/service" / page, folder / page);
        std::ofstream(folder / "viewer.htm")
            << "<H1>Viewer</H1><IMG src=\"logo.img\" width=8 height=6><BR>"
               "<FORM action=\"files/answer.txt\">Name <INPUT type=text name=nick size=8>"
               "<INPUT type=submit name=go></FORM>";
        // The picture file holds two 32-bit numbers, 8 * 6 + 6 = 54 and the size of the stored
        // data, then the data itself. Its 48 pixels all have the value 77, which the test later
        // reads back from the screen.
        Bytes img;
        Bytes data = stored_data(8, 6, Bytes(48, 77));
        put_le32(img, 8 * 6 + 6);
        put_le32(img, uint32_t(data.size()));
        img.insert(img.end(), data.begin(), data.end());
        std::ofstream(folder / "logo.img", std::ios::binary)
            .write(reinterpret_cast<const char*>(img.data()), std::streamsize(img.size()));
        std::ofstream(folder / "files" / "answer.txt") << "thank you";
        // A failed ASSERT here leaves SetUp and skips the test body, but TearDown still runs, so
        // it must cope with no harness and no connection.
        ASSERT_TRUE(road.ready()) << road.problem();
        road.options.content_dir = folder.string();
        ASSERT_EQ(vkConnect(), 0) << vkErrorText;
        ASSERT_EQ(vkLogin("alf", "secret", nullptr), 0) << vkErrorText;
        drain();
        nav_up = std::make_unique<BitMap>("navup");
        nav_down = std::make_unique<BitMap>("navdn");
        nav_grey = std::make_unique<BitMap>("navgr");
    }
    void TearDown() override {
        // The harness goes first because its buttons and viewer hold raw pointers to the display
        // and the nav bitmaps.
        harness.reset();
        if (vkState.connected) (void)vkDisconnect();
        vkWaitLimits = VkWaitLimits{};
        chunk_cache_clear();
        PageTest::TearDown();
    }
    // Polls both sides, reading "A" between passes as the main loop does, until done holds.
    template <class Done> bool until(Done done) {
        // The limit is checked only between passes, and done() is tested first, so a condition
        // that already holds returns true without polling.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            road.settle(1);
            drain();
        }
        return true;
    }
    void drain() {
        while (vkA && vkA->ready() > 0) {
            std::unique_ptr<Message> m(vkA->read());
            if (!m) break;
            if (auto* f = message_cast<AloadFile>(m.get())) {
                // A piece of length 0 marks the end of the file; the pieces before it are joined
                // in the order they arrive.
                if (f->length == 0) file_ended = true;
                file.append(reinterpret_cast<const char*>(f->data.data()), f->data.length());
            }
        }
    }
    std::string address() const {
        Html* v = harness->viewer.get();
        return v->top >= 0 ? v->history[v->top]->address : "(none)";
    }
    // The address alone is not enough, since a fetch may still be pending. The picture checks run
    // straight after this wait, so they count on pending staying set until the picture is in.
    bool shown(const char* wanted) const {
        return address() == wanted && harness->viewer->pending == nullptr;
    }

    Road road{"ALF,SECRET\n"};
    fs::path folder;
    std::unique_ptr<BitMap> nav_up, nav_down, nav_grey;
    std::unique_ptr<ViewerHarness> harness;
    std::string file;
    bool file_ended = false;
};

TEST_F(ViewerRoad, FetchesFollowsGoesBackAndSubmits) {
    harness = std::make_unique<ViewerHarness>(display.get(), nav_up.get(), nav_down.get(),
                                              nav_grey.get(), "http:///v14c.htm");
    EXPECT_EQ(display->Cursor(), kCursorWait) << "waiting for the page";
    ASSERT_TRUE(until([&] { return shown("http:///v14c.htm"); })) << address();
    EXPECT_EQ(display->Cursor(), kCursorPointer);
    EXPECT_EQ(pc_video_pixel(100, 50 + 4 + 16 + 2), 'W') << "the heading, drawn in the big font";

    // The link to the news, found on the page and clicked.
    const Patch* link = nullptr;
    const Stripe* on = nullptr;
    Page* page = harness->viewer->history[harness->viewer->top];
    // The inner break leaves only one stripe's patches; the !link test ends the outer loop. The
    // stripe is kept as well because the click needs its top.
    for (const Stripe* s = page->first_stripe; s && !link; s = s->next)
        for (const Patch* p = s->first; p; p = p->next)
            if (p->link && p->link->object && p->link->object->path &&
                std::strcmp(p->link->object->path, "news.htm") == 0) {
                link = p;
                on = s;
                break;
            }
    ASSERT_NE(link, nullptr);
    // Page positions become screen positions by adding the frame's corner (100, 50). Scrolling is
    // not allowed for, so the link must lie in the first 200 pixels of the page.
    harness->click(Point(100 + link->x + 2, 50 + on->top + 2));
    ASSERT_TRUE(until([&] { return shown("http:///news.htm"); })) << address();
    harness->click(harness->button(kBack));
    // Checked with no wait, so going back must change the address within the click itself.
    EXPECT_EQ(address(), "http:///v14c.htm");

    // A page with a picture and a form; the picture comes after the page, into its patch.
    harness->viewer->FollowLink(nullptr, nullptr, nullptr, "viewer.htm", nullptr);
    ASSERT_TRUE(until([&] { return shown("http:///viewer.htm"); })) << address();
    // The page pointer is taken again because top now names another history entry.
    page = harness->viewer->history[harness->viewer->top];
    const Patch* picture = nullptr;
    const Patch* field = nullptr;
    const Patch* submit = nullptr;
    const Stripe* picture_on = nullptr;
    const Stripe* form_on = nullptr;
    for (const Stripe* s = page->first_stripe; s; s = s->next)
        for (const Patch* p = s->first; p; p = p->next) {
            const Obj* o = p->element->object;
            if (o && o->kind == kObjImage) picture = p, picture_on = s;
            if (o && o->kind == kObjInput && o->type && std::string(o->type) == "text")
                field = p, form_on = s;
            if (o && o->kind == kObjInput && o->type && std::string(o->type) == "submit")
                submit = p;
        }
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->object, nullptr) << "the picture arrived";
    EXPECT_EQ(static_cast<BitMap*>(picture->object)->Size().x, 8);
    EXPECT_EQ(pc_video_pixel(100 + picture->x + 3, 50 + picture_on->top + 3), 77) << "and is drawn";
    EXPECT_GE(chunk_cache_find("http:///logo.img"), 0) << "cached with its number";

    ASSERT_NE(field, nullptr);
    ASSERT_NE(submit, nullptr);
    // The click puts the field in focus, so the keys that follow go into it.
    harness->click(Point(100 + field->x + 4, 50 + form_on->top + 4));
    for (char c : std::string("alf")) {
        Mkey key(c);
        harness->service(&key);
    }
    // Uses the text field's stripe for the button too, which holds because the form has no line
    // break between them.
    harness->click(Point(100 + submit->x + 6, 50 + form_on->top + 6));
    ASSERT_TRUE(until([&] { return file_ended; })) << "the service's answer never came";
    // An exact match also shows that no page or picture data came in as file pieces, since drain()
    // would have added them.
    EXPECT_EQ(file, "thank you");
    RegistrySession* session = road.lastSession();
    ASSERT_NE(session, nullptr);
    ASSERT_EQ(session->content().forms().size(), 1u);
    EXPECT_EQ(session->content().forms()[0].action, "files/answer.txt");
    // One name=value line for the text field; the submit button named go adds none.
    EXPECT_EQ(session->content().forms()[0].text, "nick=alf\n");

    harness->click(harness->button(kClose));
    EXPECT_TRUE(harness->closed);
}

} // namespace
