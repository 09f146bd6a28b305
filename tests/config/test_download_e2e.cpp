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
using clientrun::kPageClose;
using clientrun::kSettle;
using clientrun::kStuck;
using clientrun::kSubmit;
using clientrun::Service;
namespace fs = std::filesystem;

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

std::string awaitTrace(const std::string& text) {
    return "await 30 api.log " + text + "\n";
}

class Download : public ClientRun {};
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

namespace {
// How the page that asked lets the file go, and the way the player goes on to a news page.
struct Onward {
    const char* name;
    std::string toPage; // from the welcome page to the page that asks
    const char* form;
    const char* file;
    bool timesOut;
    const char* told;
    std::string onward; // from that page, its notice read, to the news page
    bool pageBehind;    // the news page comes from the service behind the rest of the file
};

std::vector<Onward> onwards() {
    const char* const longForm = "153 137";
    const char* const helpForm = "256 137";
    const char* const boardLink = "115 166";
    const char* const boardNews = "115 424";
    const std::string toBoard = click(boardLink) + awaitTrace("Board") + kSettle;
    return {
        {"timed_out_welcome_board_news", "", longForm, "long.txt", true,
         "Download failed: No data for 60 seconds", toBoard + click(boardNews), true},
        {"refused_welcome_board_news", "", helpForm, "help", false,
         "Download failed: File name is one of the client's folders", toBoard + click(boardNews),
         true},
        {"timed_out_news_news",
         toBoard + click(boardNews) + awaitTrace("News") + awaitTrace("displaypage"), longForm,
         "long.txt", true, "Download failed: No data for 60 seconds",
         click(kPageClose) + awaitTrace("~News") + kSettle + click(boardNews), false},
    };
}

void PrintTo(const Onward& onward, std::ostream* out) {
    *out << onward.name;
}

// Each its own test, so that the runs go side by side.
class DownloadAcrossScreens : public ::testing::TestWithParam<Onward> {};
} // namespace

// A file the page that asked for it has let go, with most of it still on a line that holds
// every byte 400 ms: the player reads the notice and moves on, and the rest reaches the
// screens that follow (the error dialog, the board, a news page that asked for nothing), each
// of which hands it on or lets it go. It is told once, never saved, and the end of it passes
// with no second notice over the news page. The minute without data is the test clock's.
TEST_P(DownloadAcrossScreens, WhatAPageLetGoIsDroppedOnTheScreensThatFollow) {
    const Onward& r = GetParam();
    clientrun::Client run;
    const std::string content = run.dir + "/content";
    fs::create_directories(content);
    std::string lines;
    for (int i = 0; lines.size() < 40000; ++i)
        lines += "line " + std::to_string(i) + " of the file the player asked for\n";
    clientrun::put(content + "/long.txt", lines);
    clientrun::put(content + "/help", std::string(40 * 1024, 'h'));
    clientrun::put(content + "/v14c.htm",
                   "<html><body>\n<form action=\"long.txt\"><input type=submit name=f></form>\n"
                   "<form action=\"help\"><input type=submit name=f></form>\n"
                   "<p><a href=\"vornakel:board\">Board</a> <a href=\"news.htm\">News</a></p>\n"
                   "</body></html>\n");
    clientrun::put(content + "/news.htm",
                   "<html><body>\n<form action=\"long.txt\"><input type=submit name=f></form>\n"
                   "<p>News of the day</p>\n</body></html>\n");
    Service service(run.dir, {"--trace-nick=ALF", "--content=" + content, "--delay=400"});
    ASSERT_NE(service.port(), 0) << service.log();
    // The first pieces in, the program waiting for the next: a minute passes with none.
    const std::string timeOut = "clock 2000000000\n";
    const std::string ask = click(r.form) +
                            awaitTrace("Transfer : Transfer In Progress (1024) bytes") +
                            (r.timesOut ? std::string("wait 40\nadvance 61\n") : std::string());
    const std::string script =
        std::string("wait 3\n") + click(kConnect) + "wait 20\nkey F12\nwait 5\n" + kSettle +
        awaitTrace("Welcome: clocks shown") + kSettle + r.toPage + kSettle +
        (r.timesOut ? timeOut : "") + ask + awaitTrace(r.told) + kSettle + "png told.png\n" +
        click(clientrun::kContinue) + awaitTrace("~DispError") + kSettle + r.onward +
        awaitTrace("News") + awaitTrace(std::string("Download let go: ") + r.file) +
        (r.pageBehind ? awaitTrace("displaypage") : "") + kSettle + "png news.png\n" + "exit 0\n" +
        kStuck;
    EXPECT_EQ(run.run(script, run.env(service)), 0) << run.errors;

    const std::string t = clientrun::slurp(run.dir + "/api.log");
    const size_t news = t.rfind("\nNews\n");
    ASSERT_NE(news, std::string::npos) << t;
    EXPECT_NE(t.find("News:AloadFile", news), std::string::npos)
        << "some of the file reached the news page\n"
        << t;
    size_t notices = 0;
    for (size_t at = 0; (at = t.find("\nDispError\n", at)) != std::string::npos; ++at) ++notices;
    EXPECT_EQ(notices, 1u) << "told once\n" << t;
    EXPECT_EQ(t.find("Download complete"), std::string::npos) << t;
    EXPECT_EQ(t.find("Download refused"), t.rfind("Download refused")) << t;
    EXPECT_FALSE(fs::is_regular_file(run.dir + "/" + r.file)) << "nothing saved";
    EXPECT_FALSE(fs::exists(run.dir + "/" + std::string(r.file).substr(0, 4) + ".dnl"));

    // The notice stood over the page that asked; over the news page stands nothing.
    testscript::Screenshot told = run.shot("told.png"), shown = run.shot("news.png");
    EXPECT_GE(clientrun::colours(told, 286, 260, 96, 18).size(), 2u) << "its Continue";
    EXPECT_GE(clientrun::colours(told, 137, 237, 397, 11).size(), 2u) << "its text";
    EXPECT_EQ(clientrun::colours(shown, 110, 180, 440, 120).size(), 1u)
        << "no dialog over the news page";
    EXPECT_GE(clientrun::colours(shown, 102, 160, 100, 11).size(), 2u) << "its page is drawn";
}

INSTANTIATE_TEST_SUITE_P(Onwards, DownloadAcrossScreens, ::testing::ValuesIn(onwards()),
                         [](const ::testing::TestParamInfo<Onward>& info) {
                             return std::string(info.param.name);
                         });
