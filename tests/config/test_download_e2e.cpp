// A download through the real client, headless under a script, against the test service: the
// welcome page's form fetches a file that is already beside the program. The new file takes
// the name, the old one is kept under its backup name, no temporary copy is left, and
// users.ini, which the log-on rewrites, is the owner's alone even though it was readable by
// all before.
#include "tests/screens/client_run.h"

#include <sys/stat.h>

namespace {
using clientrun::area;
using clientrun::click;
using clientrun::ClientRun;
using clientrun::kConnect;
using clientrun::kSettle;
using clientrun::kStuck;
using clientrun::kSubmit;
using clientrun::Service;
namespace fs = std::filesystem;

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

class Download : public ClientRun {
  protected:
    std::string awaitTrace(const char* text) {
        return "await 30 " + dir + "/api.log " + text + "\n";
    }
};
} // namespace

TEST_F(Download, ANewVersionReplacesTheOldFileWhichIsKeptBesideIt) {
    const std::string old = "the upgrade downloaded last time\n";
    clientrun::put(dir + "/upgrade.txt", old);
    fs::permissions(dir + "/upgrade.txt", fs::perms(0644));
    fs::permissions(dir + "/users.ini", fs::perms(0644));
    Service service(dir, {"--trace-nick=ALF"});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script = std::string("wait 3\n") + click(kConnect) +
                               "wait 20\nkey F12\nwait 5\n" + kSettle +
                               awaitTrace("Welcome: clocks shown") + kSettle + "png welcome.png\n" +
                               click(kSubmit) + kSettle + awaitTrace("Download complete") +
                               kSettle + "png complete.png\n" + "exit 0\n" + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    EXPECT_NE(service.log().find("1 got CsubmitForm\n"), std::string::npos) << "the form went";

    const std::string sent =
        clientrun::slurp(std::string(VK_SOURCE_DIR) + "/assets/service/upgrade.txt");
    ASSERT_NE(sent, old);
    EXPECT_EQ(clientrun::slurp(dir + "/upgrade.txt"), sent) << "the new file, whole";
    EXPECT_EQ(modeOf(dir + "/upgrade.txt"), 0644u);
    EXPECT_EQ(clientrun::slurp(dir + "/upgrade.old"), old) << "the old one beside it";
    EXPECT_FALSE(fs::exists(dir + "/upgrade.dnl")) << "no temporary copy is left";
    EXPECT_EQ(modeOf(dir + "/users.ini"), 0600u) << "rewritten at the log-on, with passwords";

    // The notice stands over the page.
    testscript::Screenshot welcome = shot("welcome.png"), complete = shot("complete.png");
    EXPECT_NE(area(complete, 110, 180, 440, 120), area(welcome, 110, 180, 440, 120));
}
