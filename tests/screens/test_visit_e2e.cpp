// A whole visit of the real client, headless under a script, against the test service: the
// help and about pages before connecting, the log-on, the welcome page with its picture and
// clocks, a download from its form, a link followed and gone back from, the end of the visit
// with its text on the nickname screen; the board link wherever the welcome page is shown; a
// visit whose line the service drops while the welcome page is shown; and downloads that would
// replace the client's own folders and files.
#include "tests/screens/client_run.h"

#include <initializer_list>
#include <set>
#include <sys/stat.h>

namespace {
// The run, its service and the points and helpers of a visit.
using namespace clientrun;
namespace fs = std::filesystem;

// The nickname screen's Help and About, and the about page's close.
const char* const kHelp = "57 424";
const char* const kAbout = "588 421";
const char* const kAboutClose = "351 393";
// The test page of refused downloads: its four forms, and what the client says to each.
const char* const kRefusedForms[] = {"153 137", "256 137", "359 137", "462 137"};
const char* const kRefusedTold[] = {
    "Download failed: File name is one of the client's folders",
    "Download failed: File name is one of the client's folders",
    "Download failed: File name is one of the client's own",
    "Download failed: File name is one of the client's own",
};

class Visit : public ClientRun {
  protected:
    void SetUp() override {
        ClientRun::SetUp();
        // The client's own help pages, installed beside the program.
        fs::copy(std::string(VK_BINARY_DIR) + "/run/help", dir + "/help");
    }
    // The client's trace, written because the service names ALF as a traced player.
    std::string trace() { return clientrun::slurp(dir + "/api.log"); }
    // Holds the script until the welcome page's first tick has drawn its clocks.
    std::string awaitClocks() { return awaitTrace("Welcome: clocks shown"); }
    // Holds the script until the trace shows the text: the download and the remote page take
    // the time the line takes, however fast the client draws.
    std::string awaitTrace(const char* text) {
        return "await 30 " + dir + "/api.log " + text + "\n";
    }
    // The service's welcome page as a form for each file named, each file's text naming it,
    // and the games' folder of the sample settings made.
    std::string offerFiles(std::initializer_list<const char*> names, const char* text) {
        const std::string content = dir + "/content";
        fs::create_directories(content);
        std::string page = "<html><body>\n";
        for (const char* name : names) {
            clientrun::put(content + "/" + name, std::string(text) + name + "\n");
            page +=
                std::string("<form action=\"") + name + "\"><input type=submit name=f></form>\n";
        }
        page += "</body></html>\n";
        clientrun::put(content + "/v14c.htm", page);
        fs::create_directories(dir + "/games/chess");
        return content;
    }
    // Logs on and, once the welcome page's clocks are drawn, takes its picture as forms.png.
    std::string logOnToForms() {
        return std::string("wait 3\n") + click(kConnect) + "wait 20\nkey F12\nwait 5\n" + kSettle +
               awaitClocks() + kSettle + "png forms.png\n";
    }
    // Presses form i, waits for its refusal and goes on; the first refusal's picture is
    // refused.png.
    std::string refusedForm(size_t i, const char* name) {
        return click(kRefusedForms[i]) + kSettle +
               awaitTrace(("Download refused: " + std::string(name) + ":").c_str()) + kSettle +
               (i == 0 ? "png refused.png\n" : "") + click(kContinue) + kSettle;
    }
};

TEST_F(Visit, HelpAboutLogOnWelcomeDownloadLinkBackAndTheEndOfTheVisit) {
    Service service(dir, {"--trace-nick=ALF"});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script =
        std::string("wait 3\n") + click(kHelp) + kSettle + "png help.png\n" + click(kPageClose) +
        kSettle + click(kAbout) + kSettle + "png about.png\n" + click(kAboutClose) + kSettle +
        click(kConnect) + "wait 20\nkey F12\nwait 5\n" + kSettle + awaitClocks() + kSettle +
        "png welcome.png\n" + click(kSubmit) + kSettle + awaitTrace("Download complete") + kSettle +
        "png complete.png\n" + click(kContinue) + kSettle + click(kNewsLink) + kSettle +
        awaitTrace("Loadpage ($$000002.htm)") + kSettle + "png news.png\n" + click(kPageBack) +
        kSettle + "png back.png\n" + click(kPageClose) + kSettle + "png ended.png\n" +
        click(kContinue) + kSettle + click(kQuit) + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 got Cdisconnect\n", 2000)) << service.log();
    const std::string got = service.log();
    EXPECT_NE(got.find("1 packet Parrive\n"), std::string::npos) << "logged on";
    EXPECT_NE(got.find("1 got CsubmitForm\n"), std::string::npos) << "the form went";

    // The download is beside the program, whole, and readable by all.
    const std::string sent =
        clientrun::slurp(std::string(VK_SOURCE_DIR) + "/assets/service/upgrade.txt");
    EXPECT_EQ(clientrun::slurp(dir + "/upgrade.txt"), sent);
    struct stat st {};
    ASSERT_EQ(stat((dir + "/upgrade.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_FALSE(fs::exists(dir + "/upgrade.dnl"));

    const std::string t = trace();
    EXPECT_NE(t.find("Download complete"), std::string::npos) << "the notice went up";
    EXPECT_NE(t.find("Now click on Quit and then type UPGRADE"), std::string::npos)
        << "after a completed download the visit ends with the upgrade's text";
    EXPECT_EQ(t.find("To use Vornakel you must upgrade"), std::string::npos);

    testscript::Screenshot help = shot("help.png"), about = shot("about.png"),
                           welcome = shot("welcome.png"), complete = shot("complete.png"),
                           news = shot("news.png"), back = shot("back.png"),
                           ended = shot("ended.png");
    // The local pages are drawn in their frames: white ground and dark text.
    for (const auto* page : {&help, &about}) {
        std::set<uint32_t> drawn = colours(*page, 190, 150, 300, 40);
        EXPECT_TRUE(drawn.count(0xFFFFFF)) << (page == &help ? "help" : "about");
        EXPECT_GE(drawn.size(), 2u) << (page == &help ? "help" : "about");
    }
    EXPECT_NE(area(help, 190, 150, 300, 40), area(about, 190, 150, 300, 40));
    // The service's page: its heading, its picture and both clocks with text in them.
    EXPECT_GE(colours(welcome, 102, 140, 220, 24).size(), 2u) << "the heading";
    EXPECT_GE(colours(welcome, 234, 192, 88, 40).size(), 3u) << "the picture";
    EXPECT_GE(colours(welcome, 10, 19, 73, 11).size(), 2u) << "the connect time";
    EXPECT_GE(colours(welcome, 10, 46, 73, 11).size(), 2u) << "the server time";
    // The notice stands over the page; the news page replaces it in the viewer, and back
    // brings the welcome page again.
    EXPECT_NE(area(complete, 110, 180, 440, 120), area(welcome, 110, 180, 440, 120));
    EXPECT_NE(area(news, 102, 120, 495, 200), area(welcome, 102, 120, 495, 200));
    EXPECT_EQ(area(back, 102, 120, 495, 200), area(welcome, 102, 120, 495, 200));
    // The nickname screen with the reason in its error dialog.
    EXPECT_GE(colours(ended, 137, 237, 397, 11).size(), 2u);
}

TEST_F(Visit, TheLineDroppedUnderTheWelcomePageEndsTheVisitAtTheNextTick) {
    // The service hangs up once the welcome page's picture has reached the client whole.
    Service service(dir, {"--trace-nick=ALF", "--drop-line-after-serving=board.img"});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string lost = "Connection to Vornakel lost - try again";
    // No click after the connect: the tick alone must end the visit.
    const std::string script = std::string("wait 3\npng nick.png\n") + click(kConnect) +
                               "wait 20\nkey F12\nwait 5\n" + "await 30 " + dir +
                               "/api.log Mnotice_end\n" + kSettle + "png lost.png\n" +
                               click(kContinue) + kSettle + click(kQuit) + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("connection 1 closed: dropped after serving board.img\n", 2000))
        << service.log();
    const std::string got = service.log();
    EXPECT_NE(got.find("1 packet Parrive\n"), std::string::npos) << "logged on";
    EXPECT_EQ(got.find("got Cdisconnect"), std::string::npos)
        << "the service had gone before the client hung up";

    // The page was up with its picture, its clocks drew, and the visit ended for the lost line
    // with neither of the other two texts.
    const std::string t = trace();
    const size_t picture = t.find("patch->image != NULL"), clocks = t.find("Welcome: clocks shown"),
                 ended = t.find("Mnotice_end");
    ASSERT_NE(picture, std::string::npos) << t;
    ASSERT_NE(clocks, std::string::npos) << t;
    ASSERT_NE(ended, std::string::npos) << t;
    EXPECT_LT(picture, ended);
    EXPECT_LT(clocks, ended);
    EXPECT_NE(t.find(lost, ended), std::string::npos) << "the notice carries the reason\n" << t;
    EXPECT_EQ(t.find("To use Vornakel you must upgrade"), std::string::npos);
    EXPECT_EQ(t.find("Now click on Quit and then type UPGRADE"), std::string::npos);

    // The nickname screen is back (its title bar as at the start; the rest lies greyed under
    // the dialog), with the reason's line of text in its error dialog.
    testscript::Screenshot nick = shot("nick.png"), shown = shot("lost.png");
    EXPECT_GE(colours(shown, 137, 237, 397, 11).size(), 2u) << "the reason's text";
    EXPECT_NE(area(shown, 110, 180, 440, 120), area(nick, 110, 180, 440, 120)) << "the dialog";
    EXPECT_EQ(area(shown, 40, 2, 560, 18), area(nick, 40, 2, 560, 18)) << "the title bar";
}

// The test service's pages: the news page's link back to the welcome page and the welcome
// page's link to the board, where the page viewer shows them; the board's news and clubs
// buttons; what of the board lies below its clocks.
const char* const kBackToWelcome = "160 242";
const char* const kBoardLink = "160 198";
const char* const kBoardNews = "115 424";
const char* const kBoardClubs = "352 372";
constexpr int kBelowClocks = 80;

TEST_F(Visit, TheWelcomePagesBoardLinkWorksWhereverNewsShowsItAsALink) {
    // The welcome page's news link, the news page's way back and the board link, all in the
    // welcome page; then the news page from the board's bar, its way back to the welcome page
    // and the board link there, which closes the news page to the board; then the news page
    // from the clubs screen over the board, where the same words are no link.
    Service service(dir, {"--trace-nick=ALF"});
    ASSERT_NE(service.port(), 0) << service.log();
    // The news page's way back to the welcome page, shown in the news page with its picture.
    const std::string welcomeInNews = click(kBackToWelcome) +
                                      awaitTrace("Loadpage ($$000000.htm)") +
                                      awaitTrace("loadchunk: tag = (") + kSettle;
    const std::string script =
        std::string("wait 3\n") + click(kConnect) + awaitTrace("Welcome") +
        awaitTrace("displaypage") + kSettle + click(kNewsLink) +
        awaitTrace("Loadpage ($$000002.htm)") + kSettle + click(kBackToWelcome) +
        awaitTrace("Loadpage ($$000000.htm)") + kSettle + click(kBoardLink) +
        awaitTrace("~Welcome") + awaitTrace("A<<Aclose[0,0][1,") + awaitTrace("Aclose[0,0][1,") +
        kSettle + "png board.png\n" + click(kBoardNews) + awaitTrace("Loadpage ($$000002.htm)") +
        kSettle + "png news.png\n" + welcomeInNews + "png inNews.png\n" + click(kBoardLink) +
        awaitTrace("~News") + kSettle + "png back.png\n" + click(kBoardClubs) +
        awaitTrace("Clubs") + kSettle + click(kBoardNews) + awaitTrace("Loadpage ($$000002.htm)") +
        kSettle + welcomeInNews + "move " + kBoardLink + "\nwait 5\npng overClubs.png\n" +
        click(kBoardLink) + kSettle + "png stays.png\nexit 0\n";
    EXPECT_EQ(run(script, env(service)), 0) << errors;

    // Followed twice, from the welcome page and from the news page over the board; over the
    // clubs screen it is plain text, and the news page stays up.
    const std::string t = trace();
    size_t followed = 0;
    for (size_t at = t.find("'vornakel:board' left to the screen"); at != std::string::npos;
         at = t.find("'vornakel:board' left to the screen", at + 1))
        ++followed;
    EXPECT_EQ(followed, 2u) << t;
    const size_t clubs = t.find("\nClubs\n");
    ASSERT_NE(clubs, std::string::npos) << t;
    EXPECT_EQ(t.find("~News", clubs), std::string::npos) << "the news page stays over the clubs";

    testscript::Screenshot board = shot("board.png"), news = shot("news.png"),
                           inNews = shot("inNews.png"), back = shot("back.png"),
                           overClubs = shot("overClubs.png"), stays = shot("stays.png");
    // The news page stood over the board, and its board link brought the board back whole.
    EXPECT_NE(area(news, 0, kBelowClocks, 640, 480 - kBelowClocks),
              area(board, 0, kBelowClocks, 640, 480 - kBelowClocks));
    EXPECT_EQ(area(back, 0, kBelowClocks, 640, 480 - kBelowClocks),
              area(board, 0, kBelowClocks, 640, 480 - kBelowClocks));
    // The welcome page, its picture come, in the news page over the board and over the clubs:
    // the same page, but its board link's words in the link colour only over the board.
    const std::set<uint32_t> link = colours(inNews, 102, 188, 106, 11),
                             plain = colours(overClubs, 102, 188, 106, 11),
                             text = colours(overClubs, 102, 248, 220, 11);
    EXPECT_EQ(area(inNews, 102, 140, 220, 24), area(overClubs, 102, 140, 220, 24)) << "heading";
    EXPECT_NE(link, plain);
    for (uint32_t c : plain) EXPECT_TRUE(text.count(c)) << std::hex << c << " not of the text";
    // A click on the plain words changed nothing (the pointer stood there for both pictures;
    // the board's clocks may have ticked between them).
    EXPECT_EQ(area(stays, 0, kBelowClocks, 640, 480 - kBelowClocks),
              area(overClubs, 0, kBelowClocks, 640, 480 - kBelowClocks));
}

// The help page with a form the client will not send: its one option is longer than any
// form may be. Its Submit; a place outside the page for the pointer; and a click on neither
// screen's widgets, which takes the focus, and so the text cursor, away from their fields.
const char* const kTooLongForm = "<H1>Help</H1><P>A form:</P><FORM action=\"files/x\">"
                                 "<INPUT type=submit name=go><SELECT name=s><OPTION selected "
                                 "value=\"%s\">o</SELECT></FORM><P>More help.</P>";
const char* const kHelpSubmit = "199 204";
const std::string kAside = "move 620 472\n";
const char* const kNowhere = "20 120";

// An error over the help page, from the nickname screen and from the board: while the page is
// up, before its error and after its Continue, nothing of the screen beneath is drawn over it;
// the page's close brings the screen back whole, its buttons drawn up.
struct UnderHelp {
    const char* what;
    bool board;     // else the nickname screen
    int x, y, w, h; // where the screen beneath is compared before and after (the board's
                    // clocks tick on its left)
};

class HelpError : public Visit, public ::testing::WithParamInterface<UnderHelp> {};

TEST_P(HelpError, LeavesTheScreenBeneathGreyAndHiddenUntilThePageCloses) {
    const UnderHelp& r = GetParam();
    char page[10000];
    std::snprintf(page, sizeof page, kTooLongForm, std::string(9000, 'v').c_str());
    clientrun::put(dir + "/help/help.htm", page);
    Service service(dir, {"--trace-nick=ALF"});
    ASSERT_NE(service.port(), 0) << service.log();
    std::string script = "wait 3\n";
    if (r.board)
        script += click(kConnect) + "wait 20\nkey F12\nwait 5\n" + kSettle + awaitClocks() +
                  kSettle + "click 160 198\n" + awaitTrace("~Welcome") +
                  awaitTrace("A<<Aclose[0,0][1,") + kSettle;
    script += click(kNowhere) + kSettle + kAside + kSettle + "png beneath.png\n" + click(kHelp) +
              kSettle + kAside + kSettle + "png help.png\n" + click(kHelpSubmit) + kSettle +
              "png error.png\n" + click(kContinue) + kSettle + kAside + kSettle +
              "png after.png\n" + click(kPageClose) + kSettle + kAside + kSettle +
              "png back.png\n" + click(kQuit);
    script +=
        r.board ? awaitTrace("~Board") + awaitTrace("NickName") + "exit 0\n" : std::string(kStuck);
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    EXPECT_EQ(service.log().find("CsubmitForm"), std::string::npos) << "the form never went";
    if (r.board) {
        const std::string t = trace();
        const size_t help = t.find("\nHelp\n"), error = t.find("DispError\n", help),
                     continued = t.find("~DispError\n", error),
                     closed = t.find("~Help\n", continued);
        EXPECT_NE(closed, std::string::npos) << "help, its error, Continue, close in turn\n" << t;
    }

    const testscript::Screenshot beneath = shot("beneath.png"), help = shot("help.png"),
                                 error = shot("error.png"), after = shot("after.png"),
                                 back = shot("back.png");
    // The page's picture, from its title to its buttons.
    const int px = 90, py = 0, pw = 518, ph = 470;
    EXPECT_NE(area(help, px, py, pw, ph), area(beneath, px, py, pw, ph)) << r.what;
    EXPECT_NE(area(error, 110, 180, 420, 100), area(help, 110, 180, 420, 100))
        << r.what << ": the error is up";
    EXPECT_GE(colours(error, 137, 237, 397, 11).size(), 2u) << r.what << ": the error's text";
    EXPECT_TRUE(area(after, px, py, pw, ph) == area(help, px, py, pw, ph))
        << r.what << ": the page as it was, with nothing of the screen beneath over it";
    EXPECT_TRUE(area(back, r.x, r.y, r.w, r.h) == area(beneath, r.x, r.y, r.w, r.h))
        << r.what << ": the screen beneath whole again";
}

INSTANTIATE_TEST_SUITE_P(FromEitherScreen, HelpError,
                         ::testing::Values(UnderHelp{"the nickname screen", false, 0, 0, 640, 480},
                                           UnderHelp{"the board", true, 90, 0, 550, 480}),
                         [](const ::testing::TestParamInfo<UnderHelp>& info) {
                             return info.param.board ? std::string("FromTheBoard")
                                                     : std::string("FromTheNicknameScreen");
                         });

} // namespace

// The service offers files named as the client's own folders and files, one form each: the
// help pages' folder, the games' folder, the settings' backup and the open trace. Each is
// refused with its reason before anything is written, and all four stand as they were.
TEST_F(Visit, DownloadsNamedAsTheClientsOwnFoldersAndFilesAreRefused) {
    const auto names = {"help", "games", "vornakel.bak", "api.log"};
    const std::string content = offerFiles(names, "not the client's own ");
    const std::string backup = "[comms]\n  port=COM1\n";
    clientrun::put(dir + "/vornakel.bak", backup);
    const std::string help = clientrun::slurp(dir + "/help/help.htm");
    ASSERT_FALSE(help.empty());

    Service service(dir, {"--trace-nick=ALF", "--content=" + content});
    ASSERT_NE(service.port(), 0) << service.log();
    std::string script = logOnToForms();
    for (size_t i = 0; i < names.size(); ++i) script += refusedForm(i, names.begin()[i]);
    script += click(kPageClose) + kSettle + click(kContinue) + kSettle + click(kQuit) + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 got Cdisconnect\n", 2000)) << service.log();
    const std::string got = service.log();
    size_t forms = 0;
    for (size_t at = 0; (at = got.find("1 got CsubmitForm\n", at)) != std::string::npos; ++at)
        ++forms;
    EXPECT_EQ(forms, 4u) << "each form went, and each file came\n" << got;

    EXPECT_TRUE(fs::is_directory(dir + "/help"));
    EXPECT_EQ(clientrun::slurp(dir + "/help/help.htm"), help);
    EXPECT_TRUE(fs::is_directory(dir + "/games/chess"));
    EXPECT_EQ(clientrun::slurp(dir + "/vornakel.bak"), backup);
    const std::string t = trace();
    EXPECT_NE(t.find("Welcome"), std::string::npos) << "the trace is still the client's own";
    EXPECT_EQ(t.find("not the client's own"), std::string::npos);
    for (const char* name : names)
        for (const char* sibling : {".dnl", ".old"})
            EXPECT_FALSE(fs::exists(
                dir + "/" + std::string(name).substr(0, std::string(name).find('.')) + sibling))
                << name << sibling;
    for (const char* told : kRefusedTold) EXPECT_NE(t.find(told), std::string::npos) << told;
    EXPECT_EQ(t.find("Download complete"), std::string::npos);

    // The refusal stands over the page, its text whole between the dialog's edges.
    testscript::Screenshot forms_shot = shot("forms.png"), refused = shot("refused.png");
    EXPECT_NE(area(refused, 110, 180, 440, 120), area(forms_shot, 110, 180, 440, 120));
    EXPECT_GE(colours(refused, 137, 237, 397, 11).size(), 2u) << "the reason's text";
}

// DOS takes "help." for help: the service's files named as the help pages' folder and the
// games' folder with a '.' at the end are refused for those folders, and an ordinary name so
// written still comes, whole.
TEST_F(Visit, DownloadsNamedAsTheClientsFoldersWithADotAtTheEndAreRefused) {
    const auto names = {"help.", "games.", "notes."};
    const std::string content = offerFiles(names, "the service's ");
    const std::string help = clientrun::slurp(dir + "/help/help.htm");
    ASSERT_FALSE(help.empty());

    Service service(dir, {"--trace-nick=ALF", "--content=" + content});
    ASSERT_NE(service.port(), 0) << service.log();
    std::string script = logOnToForms();
    for (size_t i = 0; i < 2; ++i) script += refusedForm(i, names.begin()[i]);
    script += click(kRefusedForms[2]) + kSettle + awaitTrace("Download complete") + kSettle +
              "png complete.png\n" + click(kContinue) + kSettle + click(kPageClose) + kSettle +
              click(kContinue) + kSettle + click(kQuit) + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 got Cdisconnect\n", 2000)) << service.log();

    EXPECT_TRUE(fs::is_directory(dir + "/help"));
    EXPECT_EQ(clientrun::slurp(dir + "/help/help.htm"), help);
    EXPECT_TRUE(fs::is_directory(dir + "/games/chess"));
    for (const char* left : {"help.", "games.", "help.dnl", "games.dnl", "help.old", "games.old"})
        EXPECT_FALSE(fs::exists(dir + "/" + left)) << left;
    EXPECT_EQ(clientrun::slurp(dir + "/notes."), "the service's notes.\n");
    const std::string t = trace();
    size_t refusals = 0;
    for (size_t at = 0; (at = t.find("Download refused: ", at)) != std::string::npos; ++at)
        ++refusals;
    EXPECT_EQ(refusals, 2u) << t;
    for (const char* name : {"help.", "games."})
        EXPECT_NE(t.find(std::string("Download refused: ") + name +
                         ": File name is one of the client's folders\n"),
                  std::string::npos)
            << name;
    EXPECT_NE(t.find("Download failed: File name is one of the client's folders"),
              std::string::npos)
        << "the player is told";

    testscript::Screenshot forms_shot = shot("forms.png"), refused = shot("refused.png"),
                           complete = shot("complete.png");
    EXPECT_NE(area(refused, 110, 180, 440, 120), area(forms_shot, 110, 180, 440, 120));
    EXPECT_GE(colours(refused, 137, 237, 397, 11).size(), 2u) << "the reason's text";
    EXPECT_NE(area(complete, 137, 237, 397, 11), area(refused, 137, 237, 397, 11))
        << "the completion's text, not a refusal";
}
