// The account screens from start to end: the real client headless under a script against the
// test service, through the setup dialog of the nickname screen and through registration of a
// nickname the service does not know.
#include "tests/screens/client_run.h"

#include <vector>

namespace {
using clientrun::ClientRun;
using clientrun::Service;

// Connect on the nickname screen and wait for the screen that follows, as the client runs do.
const char* const kConnectAndSettle = "click 353 368\nwait 20\nkey F12\nwait 5\n";
// Ends a run that the client did not end itself, with a code no path of the client gives.
const char* const kStuck = "wait 200000\nexit 9\n";

// The nickname screen's Setup button, and the dialog's radio buttons, Save and Cancel.
const char* const kOpenSetup = "click 353 338\nwait 20\n";
const char* const kCom2 = "click 429 266\n";
const char* const kSpeed38400 = "click 461 305\n";
const char* const kSave = "click 349 411\nwait 20\n";
const char* const kCancel = "click 349 437\nwait 20\n";

// The pixels of a rectangle of a picture, row by row.
std::vector<uint32_t> pixels(const testscript::Screenshot& s, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) out.push_back(s.px(i, j));
    return out;
}

TEST_F(ClientRun, TheNextConnectDialsWithWhatTheSetupDialogLeft) {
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
        SetUp();
        std::filesystem::copy_file(std::string(VK_SOURCE_DIR) + "/assets/run/modem.dat",
                                   dir + "/modem.dat");
        const std::string before = clientrun::slurp("vornakel.ini");
        Service service(dir, {});
        ASSERT_NE(service.port(), 0) << service.log();
        const std::string script = std::string("wait 3\n") + kOpenSetup + "png setup.png\n" +
                                   kCom2 + kSpeed38400 + "wait 20\npng chosen.png\n" + r.leave +
                                   kConnectAndSettle + "key Esc\n" + kStuck;
        std::vector<std::string> environment = r.ports;
        environment.push_back("VK_PC_MODEM_LOG=" + dir + "/modem.log");
        errors.clear();
        EXPECT_EQ(run(script, env(service, environment)), 0) << r.what << errors;
        EXPECT_TRUE(service.waitFor("1 packet Parrive\n", 2000))
            << r.what << ": signed on over the dialled line\n"
            << service.log();
        EXPECT_EQ(clientrun::slurp(dir + "/modem.log"), r.dialled) << r.what;

        const std::string ini = clientrun::slurp("vornakel.ini");
        if (r.saved) {
            for (const char* kept : {"port=COM2", "speed=38400", "ip_address=localhost",
                                     "number=5550100", "SVGATYPE=vesa", "TZ=GMT0BST"})
                EXPECT_NE(ini.find(kept), std::string::npos) << kept << " in\n" << ini;
        } else {
            EXPECT_EQ(ini, before) << "a cancel writes nothing";
        }
        // The radio buttons took the clicks: COM1 and 19200 went up, COM2 and 38400 down.
        testscript::Screenshot setup = shot("setup.png"), chosen = shot("chosen.png");
        for (int x : {373, 423, 403, 455}) {
            const int y = x == 373 || x == 423 ? 260 : 299;
            EXPECT_NE(pixels(setup, x, y, 12, 12), pixels(chosen, x, y, 12, 12))
                << r.what << ": the radio button at " << x << "," << y;
        }
    }
}

} // namespace
