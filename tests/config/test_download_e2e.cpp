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

// The service offers two files on one page: "help", which the client refuses (it is the name
// of its help pages' folder), and an ordinary one. On a line paced at its speed the refusal
// is up after the first piece; the player presses Continue and asks for the other file while
// the rest of the refused one is still on its way. That rest is let go unannounced and
// uncounted: one refusal is told, then the other file completes, whole.
TEST_F(Download, ARefusedFileIsToldOnceAndTheNextFileStillComes) {
    const std::string content = dir + "/content";
    fs::create_directories(content);
    // Twenty pieces: about ten seconds on the paced line, far longer than two clicks.
    clientrun::put(content + "/help", std::string(20 * 1024, 'h'));
    const std::string notes = "notes the player asked for\n";
    clientrun::put(content + "/notes.txt", notes);
    clientrun::put(content + "/v14c.htm",
                   "<html><body>\n<form action=\"help\"><input type=submit name=f></form>\n"
                   "<form action=\"notes.txt\"><input type=submit name=f></form>\n"
                   "</body></html>\n");
    const char* const helpForm = "153 137";
    const char* const notesForm = "256 137";
    Service service(dir, {"--trace-nick=ALF", "--content=" + content});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script =
        std::string("wait 3\n") + click(kConnect) + "wait 20\nkey F12\nwait 5\n" + kSettle +
        awaitTrace("Welcome: clocks shown") + kSettle + "png forms.png\n" + click(helpForm) +
        kSettle + awaitTrace("Download refused: help:") + kSettle + "png refused.png\n" +
        click(clientrun::kContinue) + kSettle + click(notesForm) + kSettle + "png asked.png\n" +
        awaitTrace("Download complete") + kSettle + "png complete.png\n" + "exit 0\n" + kStuck;
    EXPECT_EQ(run(script, env(service, {"VK_PC_LINE_PACED=1"})), 0) << errors;
    const std::string got = service.log();
    size_t forms = 0;
    for (size_t at = 0; (at = got.find("1 got CsubmitForm\n", at)) != std::string::npos; ++at)
        ++forms;
    EXPECT_EQ(forms, 2u) << got;

    const std::string t = clientrun::slurp(dir + "/api.log");
    size_t refusals = 0;
    for (size_t at = 0; (at = t.find("Download refused", at)) != std::string::npos; ++at)
        ++refusals;
    EXPECT_EQ(refusals, 1u) << "told once\n" << t;
    // The rest of "help" passed the second transfer dialog after the second form went, and
    // none of it was counted as the new file's.
    const size_t asked = t.find("Transfer : Transfer In Progress (0) bytes");
    ASSERT_NE(asked, std::string::npos) << "the rest came after the second form\n" << t;
    EXPECT_LT(asked, t.find("Download complete"));
    EXPECT_NE(
        t.find("Transfer : Transfer In Progress (" + std::to_string(notes.size()) + ") bytes"),
        std::string::npos)
        << t;
    EXPECT_EQ(clientrun::slurp(dir + "/notes.txt"), notes);
    EXPECT_FALSE(fs::exists(dir + "/help"));
    EXPECT_FALSE(fs::exists(dir + "/help.dnl"));

    // The refusal and then the completion stand over the page; between them, the transfer
    // dialog of the second file, not a second refusal.
    testscript::Screenshot page = shot("forms.png"), refused = shot("refused.png"),
                           asking = shot("asked.png"), complete = shot("complete.png");
    EXPECT_NE(area(refused, 110, 180, 440, 120), area(page, 110, 180, 440, 120));
    EXPECT_GE(clientrun::colours(refused, 137, 237, 397, 11).size(), 2u) << "the reason's text";
    EXPECT_NE(area(asking, 110, 180, 440, 120), area(page, 110, 180, 440, 120));
    EXPECT_EQ(clientrun::colours(asking, 286, 260, 96, 18).size(), 1u)
        << "no Continue button: the transfer dialog, not an error";
    EXPECT_GE(clientrun::colours(refused, 286, 260, 96, 18).size(), 2u) << "its Continue button";
    EXPECT_NE(area(complete, 110, 180, 440, 120), area(page, 110, 180, 440, 120));
    EXPECT_NE(area(complete, 137, 237, 397, 11), area(refused, 137, 237, 397, 11))
        << "the completion's text, not the refusal again";
}
