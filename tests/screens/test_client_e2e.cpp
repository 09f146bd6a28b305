// The client program from start to end, headless under a script, against the test service.
// A script steps at the program's asks for input, and those go on inside the blocking connect
// and log-on too; a key typed after a click stays queued until the main loop runs again, so
// "key F12" then "wait" holds the script until whatever the click started has finished.
#include "comms/mx328dl.h"
#include "tests/screens/client_run.h"
#include "tests/screens/relay.h"

#include <filesystem>
#include <memory>
#include <set>

namespace {
using clientrun::ClientRun;
using clientrun::colours;
using clientrun::ink;
using clientrun::kConnectAndSettle;
using clientrun::kStuck;
using clientrun::Service;

// The welcome page's close button ends the visit; the nickname screen comes back with the
// reason in its error dialog, whose Continue is at (334, 269).
const char* const kLeaveTheWelcomePage = "click 356 432\nwait 20\nkey F12\nwait 5\n";

TEST_F(ClientRun, AStoredNicknameConnectsAndLogsOnAndQuitsWithZeroAfterTheVisit) {
    Service service(dir, {});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script = std::string("wait 3\npng nick.png\n") + kConnectAndSettle +
                               kLeaveTheWelcomePage + "click 334 269\nwait 20\nclick 587 63\n" +
                               kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 got Clogin\n", 2000)) << service.log();
    const std::string got = service.log();
    EXPECT_NE(got.find("1 got Clogin_begin\n"), std::string::npos);
    EXPECT_NE(got.find("1 packet Pfind\n"), std::string::npos);
    EXPECT_NE(got.find("1 packet Parrive\n"), std::string::npos) << "signed on";
    EXPECT_NE(clientrun::slurp("users.ini").find("nickname=ALF"), std::string::npos);

    testscript::Screenshot nick = shot("nick.png");
    ASSERT_EQ(nick.width, 640u);
    // The name field shows the default nickname: white with dark text.
    std::set<uint32_t> field = colours(nick, 282, 203, 60, 11);
    EXPECT_TRUE(field.count(0xFFFFFF)) << "the field's ground";
    EXPECT_GE(field.size(), 2u) << "and its text";
    // The Connect button is drawn up, news is grey: they differ.
    EXPECT_NE(colours(nick, 305, 358, 97, 20), colours(nick, 92, 391, 47, 67));
}

TEST(ClientRunRows, ARefusedLogOnShowsTheRefusedNicknameScreenWithTheReason) {
    struct Row {
        const char* what;
        const char* users;  // users.ini
        const char* typing; // after the screen is up, before Connect
        const char* after;  // after Connect
    } rows[] = {
        {"wrong password", "[default]\n  nickname=ALF\n[users]\n  ALF=WRONG\n", "", ""},
        // Not stored: the password screen asks, Enter connects.
        {"unknown nickname", "[default]\n  nickname=ALF\n[users]\n  ALF=ALFPASS\n",
         "key Backspace\nkey Backspace\nkey Backspace\ntype nobody\n", "type pw\nkey Enter\n"},
    };
    for (const Row& r : rows) {
        clientrun::Client client(std::to_string(&r - rows));
        Service service(client.dir, {});
        ASSERT_NE(service.port(), 0);
        clientrun::put("users.ini", r.users);
        const std::string script =
            std::string("wait 3\n") + r.typing + "click 353 368\nwait 20\n" + r.after +
            "wait 20\nkey F12\nwait 5\n" + "png refused.png\nclick 334 269\nwait 20\n" +
            // Quit there hangs up and goes back; Quit again ends.
            "click 587 63\nwait 20\nkey F12\nwait 5\nclick 587 63\n" + kStuck;
        EXPECT_EQ(client.run(script, client.env(service)), 0) << r.what << client.errors;
        ASSERT_TRUE(service.waitFor("1 packet Pfind\n", 2000)) << service.log();
        EXPECT_EQ(service.log().find("packet Parrive"), std::string::npos) << r.what;
        EXPECT_TRUE(service.waitFor("1 got Cdisconnect\n", 2000)) << r.what << " hung up";
        testscript::Screenshot refused = client.shot("refused.png");
        // The error dialog stands over the refused-nickname screen.
        EXPECT_GE(colours(refused, 137, 237, 397, 11).size(), 2u) << r.what << ": its text";
        EXPECT_NE(clientrun::slurp("users.ini")
                      .find("nickname=" + std::string(r.typing[0] ? "NOBODY" : "ALF")),
                  std::string::npos)
            << r.what;
    }
}

TEST_F(ClientRun, ARefusingServiceSendsThePlayerBackWithTheReason) {
    Service service(dir, {"--refuse"});
    ASSERT_NE(service.port(), 0);
    const std::string script = std::string("wait 3\npng nick.png\n") + kConnectAndSettle +
                               "png failed.png\nclick 334 269\nwait 20\npng back.png\n" +
                               "click 587 63\n" + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    EXPECT_NE(service.log().find("1 got Clogin_begin\n"), std::string::npos) << service.log();
    EXPECT_EQ(service.log().find("packet"), std::string::npos) << "no registry request";
    testscript::Screenshot nick = shot("nick.png"), failed = shot("failed.png"),
                           back = shot("back.png");
    EXPECT_NE(nick.rgb, failed.rgb) << "the error dialog is up";
    // Continue took the dialog away and left the nickname screen as it was.
    EXPECT_EQ(colours(back, 110, 180, 440, 120), colours(nick, 110, 180, 440, 120));
}

// A service with no slot free tells the client so at its log-on: the player sees the same
// refused-nickname screen and dialog as from a service that says it is unavailable, not a wait
// for the time-out. Quit there hangs up and goes back; Quit again ends.
TEST(ClientRunRows, AServiceWithEverySlotTakenSaysItIsUnavailable) {
    const std::string script = std::string("wait 3\npng nick.png\n") + kConnectAndSettle +
                               "png failed.png\nclick 334 269\nwait 20\n" +
                               "click 587 63\nwait 20\nkey F12\nwait 5\nclick 587 63\n" + kStuck;
    testscript::Screenshot shots[2], nick;
    const std::vector<std::string> options[2] = {{"--slots=0"}, {"--unavailable"}};
    for (int i = 0; i < 2; ++i) {
        clientrun::Client client(std::to_string(i));
        Service service(client.dir, options[i]);
        ASSERT_NE(service.port(), 0);
        EXPECT_EQ(client.run(script, client.env(service)), 0) << options[i][0] << client.errors;
        shots[i] = client.shot("failed.png");
        if (i == 0) {
            nick = client.shot("nick.png");
            EXPECT_TRUE(service.waitFor("refused: 0 connections are open already; it is told "
                                        "the service is unavailable",
                                        2000))
                << service.log();
            EXPECT_EQ(service.log().find("packet"), std::string::npos) << "no registry request";
        }
    }
    ASSERT_EQ(shots[0].width, 640u);
    EXPECT_NE(shots[0].rgb, nick.rgb) << "the error dialog is up";
    // The dialog and its text, as an unavailable service's.
    EXPECT_GE(colours(shots[0], 137, 237, 397, 11).size(), 2u) << "its text";
    EXPECT_EQ(shots[0].rgb, shots[1].rgb);
}

// Players of a service with every slot taken: the nickname screen before, then what the
// connect and log-on ended with, and the way out from either screen that can follow.
const char* const kToldAndOut = "click 334 269\nwait 20\nclick 587 63\nwait 20\nkey F12\nwait 5\n"
                                "click 587 63\n";

bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

// Ten players press Connect at the same moment while every slot is taken. Each is told, on the
// same screen as a player of a service that says it is unavailable, who runs beside them, and
// in the time a refusal takes: none is left on the connection screen waiting out its time-out.
TEST(ClientRunRows, TenPlayersPressingConnectAtOnceWithEverySlotTakenAreEachToldSo) {
    constexpr int kPlayers = 10;
    std::vector<std::unique_ptr<clientrun::Client>> clients;
    for (int i = 0; i <= kPlayers; ++i)
        clients.push_back(std::make_unique<clientrun::Client>(std::to_string(i)));
    clientrun::Client& beside = *clients.back();
    Service full(clients[0]->dir, {"--slots=0"});
    Service unavailable(beside.dir, {"--unavailable"});
    ASSERT_NE(full.port(), 0);
    ASSERT_NE(unavailable.port(), 0);
    const std::string go = clients[0]->dir + "/go";
    const std::string script = "wait 3\npng ready.png\nawait 60 " + go + " go\n" +
                               kConnectAndSettle + "png told.png\n" + kToldAndOut + kStuck;
    std::vector<pid_t> pids;
    for (int i = 0; i <= kPlayers; ++i) {
        clientrun::Client& c = *clients[size_t(i)];
        c.enter();
        pids.push_back(c.start(script, c.env(i < kPlayers ? full : unavailable)));
        ASSERT_GT(pids.back(), 0);
    }
    // Every one is up on the nickname screen before any of them presses Connect.
    for (auto& c : clients)
        EXPECT_TRUE(clientrun::waitOnFile(c->dir, clientrun::kClientRunSeconds * 1000, [&] {
            return exists(c->dir + "/ready.png");
        })) << c->dir;
    const auto pressed = std::chrono::steady_clock::now();
    clientrun::put(go, "go\n");
    // When each shows what it was told, within the time a run has.
    const auto deadline = pressed + std::chrono::seconds(clientrun::kClientRunSeconds);
    std::vector<double> took;
    for (auto& c : clients) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        const bool shown = clientrun::waitOnFile(c->dir, int(std::max<int64_t>(left.count(), 0)),
                                                 [&] { return exists(c->dir + "/told.png"); });
        took.push_back(
            shown
                ? std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count()
                : -1);
    }
    for (int i = 0; i <= kPlayers; ++i)
        EXPECT_EQ(clients[size_t(i)]->finish(pids[size_t(i)]), 0)
            << i << ": " << clients[size_t(i)]->errors;

    const testscript::Screenshot ready = beside.shot("ready.png"), told = beside.shot("told.png");
    ASSERT_EQ(told.width, 640u);
    EXPECT_NE(told.rgb, ready.rgb) << "the error dialog is up";
    EXPECT_GE(colours(told, 137, 237, 397, 11).size(), 2u) << "with its text";
    for (int i = 0; i < kPlayers; ++i) {
        SCOPED_TRACE("player " + std::to_string(i));
        EXPECT_GE(took[size_t(i)], 0) << "told";
        // Beside nine others on a shared machine: the refusal's own time, not the connect's
        // two minutes.
        EXPECT_LT(took[size_t(i)], 10) << "at once";
        EXPECT_TRUE(clients[size_t(i)]->shot("told.png").rgb == told.rgb)
            << "the unavailable service's screen and text";
    }
    const std::string log = full.log();
    size_t toldLines = 0;
    for (size_t at = 0;
         (at = log.find("it is told the service is unavailable", at)) != std::string::npos; ++at)
        ++toldLines;
    EXPECT_EQ(toldLines, size_t(kPlayers)) << log;
    EXPECT_EQ(log.find("disconnect"), std::string::npos) << "each was told as the link allows";
    EXPECT_EQ(log.find("packet"), std::string::npos) << "no registry request";
}

// A refused player the service cannot tell as the link allows (here: refused ones may hold
// nothing) is sent the reason at once instead, and sees it over the nickname screen at once:
// the words an unavailable service's player reads first, beside him. Continue leaves the
// nickname screen as it was.
TEST(ClientRunRows, ARefusedPlayerTheServiceCannotTellSeesTheReasonAtOnce) {
    const std::string script = std::string("wait 3\npng nick.png\n") + kConnectAndSettle +
                               "png failed.png\nclick 334 269\nwait 20\npng back.png\n" +
                               "click 587 63\nwait 20\nkey F12\nwait 5\nclick 587 63\n" + kStuck;
    clientrun::Client refused("refused"), beside("beside");
    Service full(refused.dir, {"--slots=0", "--refusing-bytes=0"});
    Service unavailable(beside.dir, {"--unavailable"});
    ASSERT_NE(full.port(), 0);
    ASSERT_NE(unavailable.port(), 0);
    refused.enter();
    const pid_t pid = refused.start(script, refused.env(full));
    beside.enter();
    const pid_t other = beside.start(script, beside.env(unavailable));
    EXPECT_EQ(refused.finish(pid), 0) << refused.errors;
    EXPECT_EQ(beside.finish(other), 0) << beside.errors;
    EXPECT_TRUE(full.waitFor("it is sent a disconnect that says the service is unavailable, and "
                             "closed at once",
                             2000))
        << full.log();
    const testscript::Screenshot nick = refused.shot("nick.png"),
                                 failed = refused.shot("failed.png"),
                                 back = refused.shot("back.png"), told = beside.shot("failed.png");
    ASSERT_EQ(failed.width, 640u);
    ASSERT_EQ(told.width, 640u);
    EXPECT_NE(failed.rgb, nick.rgb) << "the error dialog is up";
    EXPECT_EQ(colours(back, 110, 180, 440, 120), colours(nick, 110, 180, 440, 120));
    const uint32_t ground = failed.px(140, 239);
    const auto words = ink(failed, 137, 237, 397, 11, ground);
    const auto toldWords = ink(told, 137, 237, 397, 11, ground);
    ASSERT_FALSE(words.empty()) << "its text";
    ASSERT_EQ(toldWords.size(), words.size());
    for (size_t row = 0; row < words.size(); ++row) {
        ASSERT_GE(toldWords[row].size(), words[row].size());
        EXPECT_TRUE(std::equal(words[row].begin(), words[row].end(), toldWords[row].begin()))
            << "row " << row << " of the text";
    }
}

// The line closes without a word while the player connects: before the service has answered
// the log-on, after its answer but before its hello, or inside the hello. The player is told at
// once, in the words a refused link gives, and not left on the connecting screen until its two
// minutes are up; Continue, then Connect again over a line that holds, logs on.
TEST(ClientRunRows, ALineThatClosesDuringTheConnectIsReportedAtOnce) {
    struct Row {
        long dropAfter; // bytes of the service's that reach the client first
        bool signOn;    // the connect got through: the sign-on is cut short
        const char* why;
    } rows[] = {
        {0, false, "closed before the log-on is answered"},
        // The acknowledgement is through after 32 bytes, the hello whole at 57, the sign-on's
        // answer at 199.
        {44, false, "closed after the answer, inside the hello"},
        // Once the carrier goes the modem echoes our own frames, which the link cannot take.
        {62, true, "closed inside the find's answer of the sign-on"},
    };
    // A refusing service's player beside them: the words of a refused link.
    clientrun::Client beside("beside");
    Service refusing(beside.dir, {"--refuse"});
    ASSERT_NE(refusing.port(), 0);
    EXPECT_EQ(beside.run(std::string("wait 3\n") + kConnectAndSettle + "png failed.png\n" +
                             "click 334 269\nwait 20\nclick 587 63\n" + kStuck,
                         beside.env(refusing)),
              0)
        << beside.errors;
    const testscript::Screenshot refused = beside.shot("failed.png");
    ASSERT_EQ(refused.width, 640u);
    const uint32_t ground = refused.px(140, 239);
    const auto refusedWords = ink(refused, 137, 237, 397, 11, ground);
    ASSERT_FALSE(refusedWords.empty());

    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        clientrun::Client client(std::to_string(&r - rows));
        Service service(client.dir, {});
        ASSERT_NE(service.port(), 0);
        Relay front(service.port(), r.dropAfter);
        ASSERT_NE(front.port(), 0);
        const std::string go = client.dir + "/go";
        const std::string script = "wait 3\npng nick.png\nawait 60 " + go + " go\n" +
                                   kConnectAndSettle + "png failed.png\n" +
                                   "click 334 269\nwait 20\npng back.png\n" + kConnectAndSettle +
                                   "png welcome.png\n" + kLeaveTheWelcomePage +
                                   "click 334 269\nwait 20\nclick 587 63\n" + kStuck;
        const pid_t pid = client.start(script, {"VK_PC_TCP_PORT=" + std::to_string(front.port())});
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(clientrun::waitOnFile(client.dir, clientrun::kClientRunSeconds * 1000,
                                          [&] { return exists(client.dir + "/nick.png"); }));
        const auto pressed = std::chrono::steady_clock::now();
        clientrun::put(go, "go\n");
        const bool told = clientrun::waitOnFile(client.dir, clientrun::kClientRunSeconds * 1000,
                                                [&] { return exists(client.dir + "/failed.png"); });
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
        EXPECT_EQ(client.finish(pid), 0) << client.errors;
        EXPECT_TRUE(told);
        EXPECT_TRUE(front.dropped());
        EXPECT_EQ(service.log().find("1 got Chello\n") != std::string::npos, r.signOn)
            << "the hello came only where the sign-on was cut";
        // The dial and the log-on's first bytes, then the dialog: not a limit's minute or two.
        EXPECT_LT(took, 2) << "told at once, not after " << took << " s";

        const testscript::Screenshot nick = client.shot("nick.png"),
                                     failed = client.shot("failed.png"),
                                     back = client.shot("back.png"),
                                     welcome = client.shot("welcome.png");
        ASSERT_EQ(failed.width, 640u);
        EXPECT_NE(failed.rgb, nick.rgb) << "the error dialog is up";
        const auto words = ink(failed, 137, 237, 397, 11, ground);
        EXPECT_FALSE(words.empty());
        EXPECT_EQ(words == refusedWords, !r.signOn) << "in a refused link's words, or not";
        EXPECT_EQ(colours(back, 110, 180, 440, 120), colours(nick, 110, 180, 440, 120))
            << "Continue leaves the nickname screen as it was";
        EXPECT_NE(clientrun::area(welcome, 306, 421, 100, 44),
                  clientrun::area(nick, 306, 421, 100, 44))
            << "the page screen's Leave and Back: logged on";
        EXPECT_TRUE(service.waitFor("2 got Clogin\n", 2000)) << "signed on, on the second line";
        EXPECT_TRUE(service.waitFor("2 got Cdisconnect\n", 2000)) << service.log();
    }
}

TEST_F(ClientRun, APressOnCancelWhileTheModemDialsEndsTheAttempt) {
    Service service(dir, {});
    ASSERT_NE(service.port(), 0);
    const std::string script = std::string("wait 3\n") +
                               "click 353 368\nwait 20\nmove 350 289\npress\nrelease\n" +
                               "wait 20\nkey F12\nwait 5\npng cancelled.png\n" +
                               "click 334 269\nwait 20\nclick 587 63\n" + kStuck;
    EXPECT_EQ(run(script, env(service, {"VK_PC_MODEM_DIAL=*=SILENT"})), 0) << errors;
    EXPECT_EQ(service.log().find("connection 1"), std::string::npos) << "nothing was dialled";
    testscript::Screenshot cancelled = shot("cancelled.png");
    EXPECT_GE(colours(cancelled, 137, 237, 397, 11).size(), 2u) << "the reason is shown";
}

TEST_F(ClientRun, CtrlCWhileConnectingEndsTheProgramWithTwo) {
    Service service(dir, {"--delay=600000"}); // says nothing back in time
    ASSERT_NE(service.port(), 0);
    pid_t pid = start(std::string("wait 3\nclick 353 368\n") + kStuck, env(service));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(service.waitFor("1 got Clogin_begin\n", 10000)) << service.log();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto sent = std::chrono::steady_clock::now();
    ::kill(pid, SIGINT);
    EXPECT_EQ(finish(pid), 2) << errors;
    // The hang-up does not sit out the link's drain of frames the silent far end never took:
    // that would take the drain's seconds and the hang-up's own after them, while the hang-up
    // alone takes its second of quiet and the modem's answers, however busy the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(kDlDrainSeconds));
}

TEST(ClientRunRows, StartUpFailuresSayWhatFailedAndEndNonZero) {
    struct Row {
        const char* what;
        void (*spoil)(const std::string& dir);
        std::vector<std::string> env;
        const char* says;
    } rows[] = {
        {"no resource file",
         [](const std::string& d) { std::filesystem::remove(d + "/vornakel.res"); },
         {},
         "preload_iamges failed"},
        {"users.ini without [users]",
         [](const std::string&) { clientrun::put("users.ini", "[default]\n  nickname=ALF\n"); },
         {},
         "users.ini"},
        {"no graphics mode", [](const std::string&) {}, {"VK_PC_ADAPTER=novesa"}, "Display"},
        {"no mouse",
         [](const std::string&) {},
         {"VK_PC_MOUSE=none"},
         "Mouse initialisation failed"},
    };
    for (const Row& r : rows) {
        clientrun::Client client(std::to_string(&r - rows));
        r.spoil(client.dir);
        EXPECT_NE(client.run("exit 9\n", r.env), 0) << r.what;
        EXPECT_NE(client.errors.find(r.says), std::string::npos) << r.what << ": " << client.errors;
    }
}

} // namespace
