// The real client against a test service that turns hostile: a welcome page whose form is too
// long for the line, and messages of kinds that only the client's own parts make, sent from
// the service's side. Neither may end or jam the visit.
#include "tests/screens/client_run.h"

#include <set>

namespace {
// The run, its service and the points and helpers of a visit.
using namespace clientrun;
namespace fs = std::filesystem;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class Hostile : public ClientRun {
  protected:
    std::string trace() { return clientrun::slurp(dir + "/api.log"); }
    // An await looks on from the last text it found in its file; the second visit's log-on
    // starts the trace file again, so its awaits name the file another way ("./api.log").
    std::string await(const std::string& file, const char* text) {
        return "await 30 " + dir + "/" + file + " " + text + "\n";
    }
};

// The welcome page's form carries a few kilobytes: more than one frame of the line, well
// within the page's own limit. The submission is refused alone; Close still ends the visit,
// and the next connect gets through.
TEST_F(Hostile, AFormTooLongForTheLineLeavesTheClientWorking) {
    const std::string content = dir + "/content";
    fs::copy(std::string(VK_SOURCE_DIR) + "/assets/service", content);
    std::string page = clientrun::slurp(content + "/v14c.htm");
    std::string selects;
    for (int i = 0; i < 8; ++i)
        selects += "<select name=s" + std::to_string(i) + "><option selected value=\"" +
                   std::string(300, char('a' + i)) + "\">" + char('a' + i) + "</select>\n";
    const std::string mark = "<input type=submit name=fetch>\n";
    ASSERT_NE(page.find(mark), std::string::npos);
    page.insert(page.find(mark) + mark.size(), selects);
    clientrun::put(content + "/v14c.htm", page);

    Service service(dir, {"--trace-nick=ALF", "--content=" + content});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script =
        std::string("wait 3\n") + kConnectAndSettle + kSettle +
        await("api.log", "Welcome: clocks shown") + kSettle + "png welcome.png\n" + click(kSubmit) +
        kSettle + await("api.log", "U refused UsubmitForm") + kSettle + "png refused.png\n" +
        click(kContinue) + kSettle + "png continued.png\n" + click(kPageClose) + kSettle +
        await("api.log", "Mnotice_end") + kSettle + "png ended.png\n" + click(kContinue) + kSettle +
        kConnectAndSettle + kSettle + await("service.log", "2 got Clogin\n") +
        await("./api.log", "Welcome: clocks shown") + kSettle + "png again.png\n" +
        click(kPageClose) + kSettle + await("service.log", "2 got Cdisconnect") + kSettle +
        click(kContinue) + kSettle + click(kQuit) + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    const std::string got = service.log();
    EXPECT_EQ(got.find("got CsubmitForm"), std::string::npos) << "nothing cut short went";
    EXPECT_NE(got.find("1 got Cdisconnect\n"), std::string::npos) << "Close ended the visit";
    EXPECT_NE(got.find("2 packet Parrive\n"), std::string::npos) << "the next visit logged on";
    EXPECT_NE(got.find("2 got Cdisconnect\n"), std::string::npos);

    for (const char* name :
         {"welcome.png", "refused.png", "continued.png", "ended.png", "again.png"})
        ASSERT_TRUE(fs::exists(dir + "/" + name)) << name;
    testscript::Screenshot welcome = shot("welcome.png"), refused = shot("refused.png"),
                           continued = shot("continued.png"), ended = shot("ended.png"),
                           again = shot("again.png");
    // The player is told the form did not go; after Continue the page is as it was (above the
    // pointer); Close brings the nickname screen with its dialog; the second visit shows the
    // welcome page again.
    EXPECT_GE(colours(refused, 137, 237, 397, 11).size(), 2u) << "the refusal's text";
    EXPECT_EQ(area(continued, 102, 120, 495, 130), area(welcome, 102, 120, 495, 130));
    EXPECT_GE(colours(ended, 137, 237, 397, 11).size(), 2u) << "the dialog's text";
    EXPECT_NE(area(ended, 110, 180, 440, 120), area(welcome, 110, 180, 440, 120));
    EXPECT_GE(colours(again, 102, 140, 220, 24).size(), 2u) << "the heading";
    EXPECT_GE(colours(again, 234, 192, 88, 40).size(), 3u) << "the picture";
}

// Right after the sign-on the service sends kinds that belong inside the client. Each is
// dropped and logged; the visit goes on (a page is fetched from the service) until the player
// closes it.
TEST_F(Hostile, KindsFromInsideTheClientDoNotEndTheVisit) {
    Service service(dir, {"--trace-nick=ALF",
                          "--send-after-logon=Udisconnect,Mroom_end,Mplayer_end,Msession_end,"
                          "Minit_end,Adisconnect,Mnotice_end,Mwelcome_quit,Mkey"});
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script =
        std::string("wait 3\n") + kConnectAndSettle + kSettle + await("api.log", "C dropped Mkey") +
        await("api.log", "Welcome: clocks shown") + kSettle + "png welcome.png\n" +
        click(kNewsLink) + kSettle + await("api.log", "Loadpage ($$000002.htm)") + kSettle +
        "png news.png\n" + click(kPageBack) + kSettle + click(kPageClose) + kSettle +
        await("service.log", "1 got Cdisconnect") + kSettle + "png ended.png\n" + click(kContinue) +
        kSettle + click(kQuit) + kStuck;
    EXPECT_EQ(run(script, env(service)), 0) << errors;
    ASSERT_TRUE(service.waitFor("1 got Cdisconnect\n", 2000)) << service.log();
    const std::string got = service.log();
    EXPECT_EQ(count(got, "got Cdisconnect"), 1u);
    EXPECT_LT(got.rfind("1 got CrequestChunk"), got.find("1 got Cdisconnect"))
        << "the visit ended only when the player closed it";

    const std::string t = trace();
    for (const char* kind : {"Udisconnect", "Mroom_end", "Mplayer_end", "Msession_end", "Minit_end",
                             "Adisconnect", "Mnotice_end", "Mwelcome_quit", "Mkey"})
        EXPECT_NE(t.find(std::string("C dropped ") + kind), std::string::npos) << kind;
    EXPECT_EQ(t.find("Root got unexpected"), std::string::npos);
    size_t ends = 0;
    std::istringstream lines(t);
    for (std::string line; std::getline(lines, line);)
        ends += line.find("Mnotice_end") != std::string::npos &&
                line.find("C dropped") == std::string::npos;
    EXPECT_GE(ends, 1u) << "the player's own end of the visit";
    EXPECT_NE(t.find("To use Vornakel you must upgrade your software"), std::string::npos)
        << "the visit ended as a closed welcome page ends it, not for a lost line";

    for (const char* name : {"welcome.png", "news.png", "ended.png"})
        ASSERT_TRUE(fs::exists(dir + "/" + name)) << name;
    testscript::Screenshot welcome = shot("welcome.png"), news = shot("news.png"),
                           ended = shot("ended.png");
    EXPECT_GE(colours(welcome, 102, 140, 220, 24).size(), 2u) << "the heading";
    EXPECT_NE(area(news, 102, 120, 495, 200), area(welcome, 102, 120, 495, 200));
    EXPECT_GE(colours(ended, 137, 237, 397, 11).size(), 2u) << "the dialog's text";
}

} // namespace
