// What every screen stands on: the dialog frame, presses acted on at a release, owned child
// screens going in order, and the one pending request's limit and cursor.
#include "screens/Dialog.h"
#include "screens/PendingRequest.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Button.h"
#include "ui/Display.h"

#include <string>
#include <vector>

namespace {
using screentest::ScreenTest;

constexpr ButtonRow kFirst{"first", {140, 250, 99, 22}, "bcontup", "bcontdo", "bcontbl"};
constexpr ButtonRow kSecond{"second", {400, 250, 99, 22}, "bcontup", "bcontdo", "bcontbl"};

// A dialog with two buttons of its own and the bar; it records which press acted, and can
// open one of its own kind on top.
class Probe : public Dialog {
  public:
    explicit Probe(Address owner, std::vector<std::string>* acted)
        : Dialog("Probe", owner, false, "apperror", Point(110, 180)), m_acted(acted) {
        m_first.reset(buildButton(kFirst));
        m_second.reset(buildButton(kSecond));
        for (Button* b : {m_first.get(), m_second.get()}) (void)buttons.append(b);
        onPress(m_first.get(), [this] { m_acted->push_back("first"); });
        onPress(m_second.get(), kind::Mdisperror_continue);
        finish();
    }
    ~Probe() override { traceGone(); }

    void openChildProbe() { (void)openChild(m_child, m_acted); }
    Button* first() const { return m_first.get(); }
    Button* second() const { return m_second.get(); }

  private:
    std::vector<std::string>* m_acted;
    std::unique_ptr<Probe> m_child;
    std::unique_ptr<Button> m_first, m_second;
};

class ScreenPartsTest : public ScreenTest {};

TEST_F(ScreenPartsTest, OnlyTheButtonDownAtTheReleaseActsAndOnlyOnce) {
    std::vector<std::string> acted;
    Probe probe(owner->self(), &acted);
    drain();
    click(&probe, probe.first());
    drain();
    EXPECT_EQ(acted, std::vector<std::string>{"first"});
    EXPECT_EQ(probe.first()->GetState(), 0) << "the button is up again after the release";

    // Pressed, then slid off and released elsewhere: nothing.
    Mmouse_ldown down(centre(probe.first()).x, centre(probe.first()).y);
    probe.service(&down);
    Mmouse_move away(10, 10);
    probe.service(&away);
    Mmouse_lup up(10, 10);
    probe.service(&up);
    drain();
    EXPECT_EQ(acted.size(), 1u);

    // A press that names a message sends it to the owner; the bar's ask for their pages.
    click(&probe, probe.second());
    click(&probe, probe.help());
    drain();
    EXPECT_EQ(owner->count(kind::Mdisperror_continue), 1);
    EXPECT_EQ(owner->count(kind::Mhelp), 1);
    EXPECT_EQ(acted.size(), 1u);
}

TEST_F(ScreenPartsTest, ADialogGreysItsOwnerAndGoesChildFirstThenRestoresAndStops) {
    std::vector<std::string> acted;
    {
        Probe probe(owner->self(), &acted);
        drain();
        EXPECT_EQ(owner->count(kind::Mgrey), 1);
        probe.openChildProbe();
        drain();
        probe.openChildProbe(); // the one there goes before the new one is built
        drain();
    }
    drain();
    EXPECT_EQ(owner->count(kind::Mrestore), 1);
    const std::string text = log();
    const std::string tail = text.substr(text.find("Probe\nCommon"));
    // The outer dialog, its first child replaced, the second child, then the outer's stop.
    const std::vector<std::string> order = {
        "Probe\n",  "Probe\n",  "~Probe\n",        "Probe::stop()\n", "Probe\n",
        "~Probe\n", "~Probe\n", "Probe::stop()\n", "~Common\n",       "Probe::stop()\n"};
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = tail.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << tail;
        at = found + line.size();
    }
}

TEST_F(ScreenPartsTest, APendingRequestShowsTheWaitCursorUntilItsAnswerOrItsLimit) {
    Display& display = *displaySet->display;
    struct Row {
        int limit;
        int ticks; // of three seconds, the first at once, before it is overdue; 0 never
    } rows[] = {{30, 11}, {3, 2}, {4, 3}, {0, 0}};
    for (const Row& r : rows) {
        PendingRequest request(r.limit);
        (void)display.SetCursor(kCursorPointer);
        request.start(7);
        EXPECT_TRUE(request.waitingFor(7));
        EXPECT_FALSE(request.waitingFor(8));
        EXPECT_EQ(display.Cursor(), kCursorWait);
        int overdue = 0, times = 0;
        for (int i = 1; i <= 20; ++i) {
            if (!request.tick()) continue;
            ++times;
            if (!overdue) overdue = i;
        }
        EXPECT_LE(times, 1) << "overdue once";
        EXPECT_EQ(overdue, r.ticks) << r.limit;
        EXPECT_EQ(request.busy(), r.ticks == 0);
        EXPECT_EQ(display.Cursor(), r.ticks ? kCursorPointer : kCursorWait) << r.limit;
        request.finish();
        EXPECT_EQ(display.Cursor(), kCursorPointer);
        EXPECT_FALSE(request.tick()) << "a finished request never falls due";
    }
    // While the line is lost nothing falls due: the tick that finds it ends the visit.
    PendingRequest lost(3);
    lost.start();
    lineLost = 1;
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(lost.tick());
    lineLost = 0;
    EXPECT_TRUE(lost.busy());
    lost.finish();
    // A request that leaves the cursor alone, and an answer before the limit.
    PendingRequest quiet(kAnswerSeconds, PendingRequest::Cursor::Unchanged);
    (void)display.SetCursor(kCursorHand);
    quiet.start();
    EXPECT_TRUE(quiet.busy());
    EXPECT_FALSE(quiet.tick());
    quiet.finish();
    EXPECT_FALSE(quiet.busy());
    EXPECT_EQ(display.Cursor(), kCursorHand);
}

} // namespace
