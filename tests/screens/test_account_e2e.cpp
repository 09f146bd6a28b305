// The account screens from start to end: the real client headless under a script against the
// test service, through the setup dialog of the nickname screen and through registration of a
// nickname the service does not know.
#include "tests/screens/client_run.h"
#include "tests/screens/relay.h"

#include <array>
#include <set>
#include <vector>

namespace {
using clientrun::ClientRun;
using clientrun::ink;
using clientrun::kConnectAndSettle;
using clientrun::Service;

// Once logged on the welcome page holds the keys, and leaving it hangs up: the script itself
// ends the run there.
const char* const kEndAfterLogOn = "exit 0\n";

// The nickname screen's Setup button, and the dialog's radio buttons, Save and Cancel.
const char* const kOpenSetup = "click 353 338\nwait 20\n";
const char* const kCom2 = "click 429 266\n";
const char* const kSpeed38400 = "click 461 305\n";
const char* const kSave = "click 349 411\nwait 20\n";
const char* const kCancel = "click 349 437\nwait 20\n";

// A new player NORA: her nickname refused, the registration form opened, her password and
// names typed in; the form's CV comes next.
const std::string kRegisterNora =
    std::string("wait 3\n") + "key Backspace\nkey Backspace\nkey Backspace\ntype nora\n" +
    "click 353 368\nwait 20\n" + "type pw\nkey Enter\nwait 20\nkey F12\nwait 5\n" +
    "click 334 269\nwait 20\nclick 353 338\nwait 20\n" +
    "click 300 129\nwait 5\ntype Nora\nclick 300 148\nwait 5\ntype Newbie\nwait 20\n";

// The log's line of the player record the service was asked to create, or empty.
std::string createdPlayer(const std::string& log) {
    const size_t created = log.find("record Pcreate player");
    if (created == std::string::npos) return "";
    return log.substr(created, log.find('\n', created) - created);
}

// The pixels of a rectangle of a picture, row by row.
std::vector<uint32_t> pixels(const testscript::Screenshot& s, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) out.push_back(s.px(i, j));
    return out;
}

TEST(ClientRunRows, TheNextConnectDialsWithWhatTheSetupDialogLeft) {
    struct Row {
        const char* what;
        const char* leave; // how the dialog is left after COM2 and 38400 are chosen
        // The one port with a UART behind it: a dial on any other would never reach the modem.
        std::vector<std::string> ports;
        const char* dialled;
        bool saved;
    } rows[] = {
        {"saved",
         kSave,
         {"VK_PC_COM1=none", "VK_PC_COM3=none", "VK_PC_COM4=none"},
         "dial 5550100 at 38400\n",
         true},
        {"cancelled",
         kCancel,
         {"VK_PC_COM2=none", "VK_PC_COM3=none", "VK_PC_COM4=none"},
         "dial 5550100 at 19200\n",
         false},
    };
    for (const Row& r : rows) {
        clientrun::Client client(std::to_string(&r - rows));
        std::filesystem::copy_file(std::string(VK_SOURCE_DIR) + "/assets/run/modem.dat",
                                   client.dir + "/modem.dat");
        const std::string before = clientrun::slurp("vornakel.ini");
        Service service(client.dir, {});
        ASSERT_NE(service.port(), 0) << service.log();
        const std::string script = std::string("wait 3\n") + kOpenSetup + "png setup.png\n" +
                                   kCom2 + kSpeed38400 + "wait 20\npng chosen.png\n" + r.leave +
                                   kConnectAndSettle + kEndAfterLogOn;
        std::vector<std::string> environment = r.ports;
        environment.push_back("VK_PC_MODEM_LOG=" + client.dir + "/modem.log");
        EXPECT_EQ(client.run(script, client.env(service, environment)), 0)
            << r.what << client.errors;
        EXPECT_TRUE(service.waitFor("1 packet Parrive\n", 2000))
            << r.what << ": signed on over the dialled line\n"
            << service.log();
        EXPECT_EQ(clientrun::slurp(client.dir + "/modem.log"), r.dialled) << r.what;

        const std::string ini = clientrun::slurp("vornakel.ini");
        if (r.saved) {
            for (const char* kept : {"port=COM2", "speed=38400", "ip_address=localhost",
                                     "number=5550100", "SVGATYPE=vesa", "TZ=GMT0BST"})
                EXPECT_NE(ini.find(kept), std::string::npos) << kept << " in\n" << ini;
        } else {
            EXPECT_EQ(ini, before) << "a cancel writes nothing";
        }
        // The radio buttons took the clicks: COM1 and 19200 went up, COM2 and 38400 down.
        testscript::Screenshot setup = client.shot("setup.png"), chosen = client.shot("chosen.png");
        for (int x : {373, 423, 403, 455}) {
            const int y = x == 373 || x == 423 ? 260 : 299;
            EXPECT_NE(pixels(setup, x, y, 12, 12), pixels(chosen, x, y, 12, 12))
                << r.what << ": the radio button at " << x << "," << y;
        }
    }
}

TEST_F(ClientRun, AnUnknownNicknameRegistersAndIsLoggedOn) {
    // The new player is traced, so that the run can wait for the welcome page's clocks.
    Service service(dir, {"--trace-nick=NORA"});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script =
        std::string("wait 3\n") +
        // A nickname the service does not know; no password is stored, so its screen asks.
        "key Backspace\nkey Backspace\nkey Backspace\ntype nora\n" + "click 353 368\nwait 20\n" +
        "type pw\nkey Enter\nwait 20\nkey F12\nwait 5\npng refused.png\n" +
        // Continue on the reason, then Register on the refused-nickname screen.
        "click 334 269\nwait 20\nclick 353 338\nwait 20\n" +
        // The form comes with the nickname and password; the names are typed in.
        "click 300 129\nwait 5\ntype Nora\nclick 300 148\nwait 5\ntype Newbie\nwait 20\npng "
        "form.png\n" +
        "click 353 368\nwait 20\nkey F12\nwait 5\npng after.png\n" +
        // The log-on goes on to the welcome page.
        "await 30 " + dir + "/api.log Welcome: clocks shown\nwait 40\nkey F12\nwait 5\n" +
        "png welcome.png\n" + kEndAfterLogOn;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 packet Parrive\n", 2000)) << "signed on\n" << service.log();
    const std::string got = service.log();
    const size_t refused = got.find("1 packet Pfind\n"), created = got.find("1 packet Pcreate\n"),
                 arrived = got.find("1 packet Parrive\n");
    ASSERT_NE(refused, std::string::npos) << got;
    ASSERT_NE(created, std::string::npos) << got;
    EXPECT_LT(refused, created) << "refused before the registration";
    EXPECT_LT(created, arrived) << "signed on as the new player";
    EXPECT_EQ(got.find("got Cdisconnect"), std::string::npos) << "all over one line";
    const std::string users = clientrun::slurp("users.ini");
    EXPECT_NE(users.find("nickname=NORA"), std::string::npos) << users;
    EXPECT_EQ(users.find("NORA="), std::string::npos)
        << "no password kept that the player did not ask to store\n"
        << users;

    testscript::Screenshot refusedShot = shot("refused.png"), form = shot("form.png");
    // The form's name fields hold what was typed: dark text on their ground.
    for (int y : {126, 145}) {
        const std::vector<uint32_t> field = pixels(form, 288, y, 30, 8);
        EXPECT_GE(std::set<uint32_t>(field.begin(), field.end()).size(), 2u)
            << "the name field at " << y;
    }
    // The refusal stood in the error dialog over the refused-nickname screen.
    const std::vector<uint32_t> reason = pixels(refusedShot, 137, 237, 397, 11);
    EXPECT_GE(std::set<uint32_t>(reason.begin(), reason.end()).size(), 2u) << "its text";
    // The welcome page came up for the new player: the service's page with its heading and
    // picture, and both clocks with text in them.
    testscript::Screenshot welcome = shot("welcome.png");
    struct Area {
        const char* what;
        int x, y, w, h;
        size_t colours;
    } areas[] = {{"the heading", 102, 140, 220, 24, 2},
                 {"the picture", 234, 192, 88, 40, 3},
                 {"the connect time", 10, 19, 73, 11, 2},
                 {"the server time", 10, 46, 73, 11, 2}};
    for (const Area& a : areas) {
        const std::vector<uint32_t> drawn = pixels(welcome, a.x, a.y, a.w, a.h);
        EXPECT_GE(std::set<uint32_t>(drawn.begin(), drawn.end()).size(), a.colours) << a.what;
    }
}

// A new player's line closes inside the service's answer to his registration: the service has
// made him, but the answer never comes whole. He is told "Connection Lost" at once over the
// form, the form takes his clicks again, and Quit, then Connect over a line that holds, logs
// him on. Beside him, a player whose sign-on is cut reads the same words.
TEST(ClientRunRows, ARegistrationCutInsideItsAnswerIsToldAtOnceAndTheNextConnectLogsOn) {
    // What a cut sign-on shows: "Connection Lost" over the nickname screen. The find's answer
    // begins behind the hello's 57 bytes.
    clientrun::Client beside("beside");
    Service plain(beside.dir, {});
    ASSERT_NE(plain.port(), 0);
    Relay cutSignOn(plain.port(), 62);
    ASSERT_NE(cutSignOn.port(), 0);
    EXPECT_EQ(beside.run(std::string("wait 3\n") + clientrun::kConnectAndSettle +
                             "png lost.png\nclick 334 269\nwait 20\nclick 587 63\n" +
                             clientrun::kStuck,
                         {"VK_PC_TCP_PORT=" + std::to_string(cutSignOn.port())}),
              0)
        << beside.errors;
    const testscript::Screenshot lost = beside.shot("lost.png");
    ASSERT_EQ(lost.width, 640u);
    const uint32_t ground = lost.px(140, 239);
    const auto lostWords = ink(lost, 137, 237, 397, 11, ground);
    ASSERT_FALSE(lostWords.empty());

    clientrun::Client client("nora");
    Service service(client.dir, {"--trace-nick=NORA"});
    ASSERT_NE(service.port(), 0) << service.log();
    // Behind the hello the refusal of the unknown nickname ends at 118 bytes; the create's
    // answer to this form runs to 219.
    Relay front(service.port(), 170);
    ASSERT_NE(front.port(), 0);
    // The request goes out behind the click: a second later the answer is there, or its end.
    const std::string script =
        kRegisterNora + "png form.png\nclick 353 368\npause 1000\nkey F12\nwait 5\npng cut.png\n" +
        // Continue, then the form's Quit; the nickname screen's Connect, and the password.
        "click 334 269\nwait 20\npng back.png\nclick 587 63\nwait 20\nkey F12\nwait 5\n" +
        clientrun::kConnectAndSettle + "type pw\nkey Enter\nwait 20\n" + "await 30 " + client.dir +
        "/api.log Welcome: clocks shown\n" + kEndAfterLogOn;
    EXPECT_EQ(client.run(script, {"VK_PC_TCP_PORT=" + std::to_string(front.port())}), 0)
        << client.errors;
    EXPECT_TRUE(front.dropped());

    ASSERT_TRUE(service.waitFor("2 packet Parrive\n", 2000)) << service.log();
    const std::string got = service.log();
    EXPECT_NE(got.find("1 packet Pcreate\n"), std::string::npos) << "made on the first line";
    EXPECT_EQ(got.find("2 packet Pcreate\n"), std::string::npos) << "and not asked again";

    const testscript::Screenshot form = client.shot("form.png"), cut = client.shot("cut.png"),
                                 back = client.shot("back.png");
    ASSERT_EQ(cut.width, 640u);
    EXPECT_EQ(ink(cut, 137, 237, 397, 11, ground), lostWords)
        << "\"Connection Lost\" within the second, not after the form's minute";
    // The form as it was typed, and its Register button lit again: it takes clicks.
    for (const auto& [x, y, w, h] : {std::array{287, 85, 185, 55}, std::array{304, 357, 99, 22}})
        EXPECT_EQ(pixels(back, x, y, w, h), pixels(form, x, y, w, h)) << "at " << x << "," << y;
    EXPECT_NE(pixels(cut, 304, 357, 99, 22), pixels(form, 304, 357, 99, 22))
        << "greyed under the dialog";
}

// The CV box as a new player meets it: a click on its second line while it is empty, a line
// typed there, then a break with a letter after it taken back. The service gets what the box
// shows, one line from its first letter.
TEST_F(ClientRun, TheCvIsSentAsTheBoxShowsIt) {
    Service service(dir, {"--trace-nick=NORA"});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script =
        kRegisterNora +
        // The second line of the CV, 11 pixels a line from 239.
        "click 300 255\nwait 5\ntype Likes draughts\nkey Enter\ntype d\nkey Backspace\n" +
        "move 100 300\nwait 20\nkey F12\nwait 5\npng cv.png\n" + "click 353 368\nwait 20\n" +
        "await 30 " + dir + "/api.log Welcome: clocks shown\n" + kEndAfterLogOn;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 packet Parrive\n", 2000)) << "signed on\n" << service.log();
    const std::string record = createdPlayer(service.log());
    ASSERT_FALSE(record.empty()) << service.log();
    EXPECT_NE(record.find("cv='Likes draughts'"), std::string::npos) << record;
    // The line stands on the box's first line, from its first letter; the second holds the
    // text cursor alone.
    testscript::Screenshot cv = shot("cv.png");
    const std::vector<uint32_t> first = pixels(cv, 287, 239, 8, 11),
                                second = pixels(cv, 292, 250, 230, 11);
    EXPECT_GE(std::set<uint32_t>(first.begin(), first.end()).size(), 2u) << "its first letter";
    EXPECT_EQ(std::set<uint32_t>(second.begin(), second.end()).size(), 1u) << "nothing below";
}

// 300 characters typed into the CV, narrow and wide letters by turns: the box stops at the 200
// the record holds, Register is not refused, the service gets all 200, and each of the box's
// four lines shows from its first letter.
TEST_F(ClientRun, ThreeHundredKeysIntoTheCvRegisterTheTwoHundredItHolds) {
    Service service(dir, {"--trace-nick=NORA"});
    ASSERT_NE(service.port(), 0) << service.log();
    std::string pairs;
    for (int i = 0; i < 150; ++i) pairs += "ai";
    const std::string script =
        kRegisterNora +
        // The CV's first line, then the keys.
        "click 300 244\nwait 5\ntype " + pairs + "\nmove 100 300\nwait 20\nkey F12\nwait 5\n" +
        "png cv.png\n" + "click 353 368\nwait 20\nkey F12\nwait 5\npng after.png\n" + "await 30 " +
        dir + "/api.log Welcome: clocks shown\n" + kEndAfterLogOn;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 packet Parrive\n", 2000)) << "signed on\n" << service.log();
    const std::string record = createdPlayer(service.log());
    ASSERT_FALSE(record.empty()) << service.log();
    EXPECT_NE(record.find("cv='" + pairs.substr(0, 200) + "'"), std::string::npos) << record;
    EXPECT_EQ(clientrun::slurp("api.log").find("CVs must have"), std::string::npos);
    // Every line begins with the same "ai" at the box's left edge: none is scrolled sideways.
    testscript::Screenshot cv = shot("cv.png");
    const std::vector<uint32_t> start = pixels(cv, 287, 239, 9, 11);
    EXPECT_GE(std::set<uint32_t>(start.begin(), start.end()).size(), 2u) << "the first letters";
    for (int line = 1; line < 4; ++line)
        EXPECT_EQ(pixels(cv, 287, 239 + 11 * line, 9, 11), start) << "line " << line;
    // The last line ends where its 44 letters do, short of the box's edge.
    const std::vector<uint32_t> after = pixels(cv, 287 + 22 * 9 + 3, 239 + 33, 30, 11);
    EXPECT_EQ(std::set<uint32_t>(after.begin(), after.end()).size(), 1u) << "nothing after";
}

} // namespace
