// The client program from start to end, headless under a script, against the test service.
// A script steps at the program's asks for input, and those go on inside the blocking connect
// and log-on too; a key typed after a click stays queued until the main loop runs again, so
// "key F12" then "wait" holds the script until whatever the click started has finished.
#include "tests/screens/client_run.h"

#include <set>

namespace {
using clientrun::ClientRun;
using clientrun::colours;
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
    // The hang-up does not sit out the link's drain of frames the silent far end never took.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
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
