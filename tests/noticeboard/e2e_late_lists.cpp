// Lists closed before their rows arrive, end to end over a line that holds every byte from the
// service for half a second: ALF leaves his diary and a room at once, while their browsers'
// answers are on their way, and opens each again. The late answers reach no screen, and the
// second diary and room read their rows.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace latelists {

namespace {
using compe2e::linesShown;
using compe2e::Script;

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\n";

// BETTY's proposal is the board's first row, with a parameter for her room; ALF's own is in
// his diary.
const char* const kTables =
    "proposal id=5; player=BETTY; game=Chess; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P; online=Y; vornakelcompliant=A\n"
    "parameter proposal=5; name=Colour; value=black\n"
    "proposal id=6; player=ALF; game=Go; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P; online=Y; vornakelcompliant=A\n";

class LateLists : public compe2e::CompetitionRun {};

TEST_F(LateLists, ADiaryAndARoomLeftBeforeTheirRowsOpenAgain) {
    auto service = serve(kPlayers, kTables, {"--delay=500"});
    ASSERT_NE(service->port(), 0) << service->log();
    // Where: the board's diary button (352, 404), first row (240, 205) and locker (258, 310);
    // the diary's notice button (88, 298); the room's way back to the board (351, 427).
    Script s;
    s.toTheBoard();
    // The diary, left before its search is answered; its browser closes when the answer
    // comes, and the board searches again meanwhile.
    s.click(352, 404).await("MyDiary").click(88, 298).await("~MyDiary");
    s.await("V2A[0,0][Rclose u.open.fid=11 ", 15).got("Aclose[0,0][1,").settle();
    s.click(352, 404).await("MyDiary").got("Aclose[0,0][11,").settle().png("diary.png");
    s.click(88, 298).await("~MyDiary").got("Aclose[0,0][1,").settle();
    // BETTY's room, left before its people, offers and parameters are answered.
    s.click(240, 205).click(258, 310).got("Alockin[").await("Candidate").click(351, 427);
    // The closes go out as the opens' answers come, ahead of the board's new search.
    s.await("~Candidate").got("Alockout[");
    for (int fid : {7, 8, 9})
        s.await("V2A[0,0][Rclose u.open.fid=" + std::to_string(fid) + " ", 15);
    s.got("Aclose[0,0][1,").settle();
    s.click(240, 205).click(258, 310).got("Alockin[").await("Candidate");
    s.got("Aclose[0,0][9,").settle().png("room.png");
    s.click(351, 427).await("~Candidate").got("Alockout[").got("Aclose[0,0][1,").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string seen = trace();
    for (const char* never : {"Boot got unexpected message", "[Search in progress,",
                              "[object in use,", "Unexpected return from vkFileOpen"})
        EXPECT_EQ(seen.find(never), std::string::npos) << never << "\n" << seen;
    EXPECT_EQ(linesShown(shot("diary.png"), 188, 199, 115, 6), 1) << "ALF's own proposal";
    // The room's parameter list holds BETTY's colour.
    EXPECT_NE(seen.find("Anext[0,0][9,", seen.rfind("Alockin[")), std::string::npos) << seen;
}

} // namespace

} // namespace latelists
