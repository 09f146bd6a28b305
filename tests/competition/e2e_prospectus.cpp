// A long prospectus edited end to end, on a line that holds every byte: ALF's league saved once
// as it came and once after a letter typed at its start, and what the service received.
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

} // namespace
} // namespace compprospectus
