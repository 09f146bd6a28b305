// Long texts in the forms' text boxes edited end to end: ALF's league, on a line that holds
// every byte, its prospectus saved once as it came and once after a letter typed at its start;
// ALF's own CV, longer than his details box shows, saved as it came and after letters taken
// out at its start and at the end of what it shows; and what the service received.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace compprospectus {

namespace {
using namespace compe2e;

const char* const kPlayers = "ALF,ALFPASS\n";

// One line of 99 characters, wider than the prospectus box: one more fills its record.
const char* const kProspectus = "Long prospectus line that goes on and on without a break so "
                                "that no single line of the box can hold";

constexpr At kLeagueType{432, 217}, kProspectusStart{204, 213};

class ProspectusRun : public CompetitionRun {
  protected:
    void SetUp() override {
        CompetitionRun::SetUp();
        clientrun::put(dir + "/run-players.txt", kPlayers);
        clientrun::put(dir + "/run-tables.txt",
                       std::string("league name=Long League; managed=N; creator=ALF; "
                                   "game=Draughts; prospectus=") +
                           kProspectus +
                           "; club=; numdiv=2; sizediv=12; places=2; win=3; draw=1; lose=0; "
                           "start=01/12/99; length=10; numgame=2\n");
        service = std::make_unique<clientrun::Service>(
            dir, std::vector<std::string>{"--players=" + dir + "/run-players.txt",
                                          "--tables=" + dir + "/run-tables.txt", "--trace-nick=ALF",
                                          "--delay=150"});
        ASSERT_NE(service->port(), 0) << service->log();
    }
    std::unique_ptr<clientrun::Service> service;
};

TEST_F(ProspectusRun, AnEditedProspectusIsSavedWholeWithoutTheBoxsBreaks) {
    Script s;
    s.toTheBoard().toClubs();
    click(s, kTypeArrow).await("FilterComp").settle();
    click(click(s, kLeagueType), kFilterOk);
    s.await("~FilterComp").settle();
    click(s, kMemberArrow).await("FilterMember").settle();
    click(click(s, kNo), kFilterOk);
    s.await("~FilterMember").settle();
    search(s, 4);
    click(click(s, kFirstResult), kDetails).await("NewLeague").got("Afind").settle();
    s.png("shown.png");
    click(s, kLeagueSave).got("Aupdate").notice("League updated", "unchanged.png");
    // The 101st character has no room in the record: the box does not take it.
    click(s, kProspectusStart).key("Home").type("XY").settle().png("edited.png");
    click(s, kLeagueSave).got("Aupdate").notice("League updated", "saved.png");
    click(s, kLeagueCancel).await("~NewLeague").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    click(s, kNoticeboard).await("~Clubs").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string got = service->log();
    const std::string update = "record Pupdate league id=0 name='Long League' managed='N' "
                               "creator='ALF' game='Draughts' prospectus='";
    const size_t first = got.find(update + kProspectus + "' club=''");
    EXPECT_NE(first, std::string::npos) << "saved without a change: as it came\n" << got;
    EXPECT_NE(got.find(update + "X" + kProspectus + "' club=''", first), std::string::npos)
        << "the letter typed, the rest whole, no break written in\n"
        << got;
    const testscript::Screenshot shown = shot("shown.png"), edited = shot("edited.png");
    EXPECT_EQ(linesShown(shown, 205, 210, 230, 3), 3) << "the whole line over the box's lines";
    EXPECT_EQ(linesShown(edited, 205, 210, 230, 3), 3);
    EXPECT_NE(region(edited, 203, 210, 235, 39), region(shown, 203, 210, 235, 39))
        << "the letter shows";
    // Each line shows from its first letter: the blank a line breaks after scrolls none out.
    for (const testscript::Screenshot* s : {&shown, &edited})
        for (int line = 0; line < 3; ++line)
            EXPECT_GE(colours(*s, 203, 210 + clientrun::kTextLine * line, 4, 8).size(), 2u)
                << (s == &shown ? "shown" : "edited") << ", line " << line;
}

// A CV of 200 characters as an earlier client could leave it, more than the four lines of the
// details box show: the last of them ends inside its list of games.
const char* const kLongCv =
    "Plays chess and draughts most evenings after eight and Go on Sundays at the club in town "
    "where he teaches beginners the rules of each game and helps juniors with "
    "openings/middlegames/endgames/studies.";

// The board's diary button; the diary's details button; the form's first and last CV lines
// and its save.
constexpr At kDiary{352, 404}, kMyDetails{95, 326}, kCvFirstLine{300, 244}, kCvLastLine{300, 277},
    kDetailsSave{353, 368};

TEST_F(CompetitionRun, ALongCvEditedInTheDiaryKeepsWhatItsBoxDoesNotShow) {
    using clientrun::kTextLine;
    const std::string cv = kLongCv;
    auto service = serve(("ALF,ALFPASS,cv=" + cv + "\n").c_str(), "");
    ASSERT_NE(service->port(), 0) << service->log();
    Script s;
    s.toTheBoard();
    click(s, kDiary).await("MyDiary").got("Aclose[0,0][11,").settle();
    click(s, kMyDetails).await("Register").got("Afind").settle().png("shown.png");
    click(s, kDetailsSave).got("Aupdate").await("~Register").settle();
    // Again, with the first letter deleted and the last two the box shows taken back: what it
    // did not show comes up at the end of its last line.
    click(s, kMyDetails).await("Register").got("Afind").settle();
    click(s, kCvFirstLine).settle().key("Home").key("Del").settle();
    click(s, kCvLastLine)
        .settle()
        .key("End")
        .key("Backspace")
        .key("Backspace")
        .settle()
        .png("edited.png");
    click(s, kDetailsSave).got("Aupdate").await("~Register").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    // The CVs of the two updates the service received.
    const std::string got = service->log(), update = "record Pupdate player ", field = " cv='";
    std::vector<std::string> saved;
    for (size_t at = got.find(update); at != std::string::npos; at = got.find(update, at + 1)) {
        const size_t from = got.find(field, at) + field.size();
        saved.push_back(got.substr(from, got.find('\'', from) - from));
    }
    ASSERT_EQ(saved.size(), 2u) << got;
    EXPECT_EQ(saved[0], cv) << "saved without a change: as it came";
    // The letters gone: the first, and the last two the box showed, inside its list of games;
    // what came after them, which the box never showed, is all there as it came.
    const std::string& edited = saved[1];
    const std::string rest = cv.substr(1);
    ASSERT_EQ(edited.size(), rest.size() - 2) << edited;
    size_t at = 0;
    while (edited[at] == rest[at]) ++at;
    EXPECT_GT(at, cv.find('/')) << edited;
    EXPECT_GE(rest.size() - at, 10u) << "what the box did not show: " << edited;
    EXPECT_EQ(edited.substr(at), rest.substr(at + 2)) << edited;
    const testscript::Screenshot shown = shot("shown.png"), after = shot("edited.png");
    EXPECT_EQ(linesShown(shown, 287, 239, 235, 4), 4) << "four full lines";
    EXPECT_EQ(linesShown(after, 287, 239, 235, 4), 4);
    for (int line : {0, 3})
        EXPECT_NE(region(after, 287, 239 + kTextLine * line, 235, kTextLine),
                  region(shown, 287, 239 + kTextLine * line, 235, kTextLine))
            << "line " << line;
}

// The CV's texts of each update of ALF's record that the service received, in order.
std::vector<std::string> savedCvs(const std::string& got) {
    const std::string update = "record Pupdate player ", field = " cv='",
                      next = "' callbacknumber=";
    std::vector<std::string> saved;
    for (size_t at = got.find(update); at != std::string::npos; at = got.find(update, at + 1)) {
        const size_t from = got.find(field, at) + field.size();
        saved.push_back(got.substr(from, got.find(next, from) - from));
    }
    return saved;
}

// A CV as another client of the service writes it: a carriage return before each break (as a
// DOS program writes lines), a tab, a letter past ASCII. Saved untouched from the diary's
// details it goes back byte for byte; with two letters typed at its start, those and no more
// change.
TEST_F(CompetitionRun, ACvWithBytesNoKeyTypesIsSavedFromTheDiaryAsItCame) {
    const std::string cv = "Plays chess\r\n\tand go \xE9t\xE9\r\nat the club\r\n";
    auto service = serve("ALF,ALFPASS,cv=Plays chess\\r\\n\\tand go \\xE9t\\xE9\\r\\n"
                         "at the club\\r\\n,callback=0800 111\n",
                         "");
    ASSERT_NE(service->port(), 0) << service->log();
    Script s;
    s.toTheBoard();
    click(s, kDiary).await("MyDiary").got("Aclose[0,0][11,").settle();
    click(s, kMyDetails).await("Register").got("Afind").settle().png("shown.png");
    click(s, kDetailsSave).got("Aupdate").await("~Register").settle().png("saved.png");
    click(s, kMyDetails).await("Register").got("Afind").settle();
    click(s, kCvFirstLine).settle().key("Home").type("Xx").settle().png("edited.png");
    click(s, kDetailsSave).got("Aupdate").await("~Register").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string got = service->log();
    EXPECT_EQ(got.find("letters, digits and punctuation"), std::string::npos) << got;
    const std::vector<std::string> saved = savedCvs(got);
    ASSERT_EQ(saved.size(), 2u) << got;
    EXPECT_EQ(saved[0], cv) << "untouched: as it came";
    // Edited, the box gives its lines back joined by breaks, without the empty one after the
    // last: every other byte stands where it stood.
    EXPECT_EQ(saved[1], "Xx" + cv.substr(0, cv.size() - 1));
    EXPECT_NE(got.find("callbacknumber='0800 111'"), std::string::npos) << got;
    const testscript::Screenshot shown = shot("shown.png"), edited = shot("edited.png");
    EXPECT_EQ(linesShown(shown, 287, 239, 235, 4), 3) << "the CV's three lines";
    EXPECT_NE(region(edited, 287, 239, 235, clientrun::kTextLine),
              region(shown, 287, 239, 235, clientrun::kTextLine))
        << "the letters typed show";
}

// A league's prospectus and club as another client wrote them, saved untouched from its form.
TEST_F(CompetitionRun, AProspectusWithBytesNoKeyTypesIsSavedAsItCame) {
    auto service =
        serve(kPlayers, "league name=Odd League; managed=N; creator=ALF; game=Draughts; "
                        "prospectus=Meets\\r\\n\\tTuesdays at the caf\\xE9\\r\\n; club=Club\\tOne; "
                        "numdiv=2; sizediv=12; places=2; win=3; draw=1; lose=0; start=01/12/99; "
                        "length=10; numgame=2\n");
    ASSERT_NE(service->port(), 0) << service->log();
    Script s;
    s.toTheBoard().toClubs();
    chooseType(s, 2);
    chooseMembership(s, kNo);
    search(s, 4);
    click(click(s, kFirstResult), kDetails).await("NewLeague").got("Afind").settle();
    s.png("shown.png");
    click(s, kLeagueSave).got("Aupdate").notice("League updated", "saved.png");
    click(s, kLeagueCancel).await("~NewLeague").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    click(s, kNoticeboard).await("~Clubs").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string got = service->log();
    EXPECT_NE(got.find("record Pupdate league id=0 name='Odd League' managed='N' creator='ALF' "
                       "game='Draughts' prospectus='Meets\r\n\tTuesdays at the caf\xE9\r\n' "
                       "club='Club\tOne'"),
              std::string::npos)
        << got;
    EXPECT_EQ(linesShown(shot("shown.png"), 205, 210, 230, 3), 2) << "the prospectus's two lines";
}

} // namespace
} // namespace compprospectus
