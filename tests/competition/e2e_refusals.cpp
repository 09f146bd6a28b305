// Refusals and lists on a line that holds every byte from the service for half a second. A
// refusal carries no record and no name, only the kind of request it refuses: it must reach
// the panel that asked, or nobody once that panel has gone, and never the next one to ask.
// A list closed before its rows come and opened again at once reads its rows all the same.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace refusals {

namespace {
using compe2e::CompetitionRun;
using compe2e::linesShown;
using compe2e::Script;

// ZED proposes a game but is no player the registry knows; BETTY is, with a CV.
const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW,cv=Draughts on Sundays\n";
const char* const kTables =
    "proposal id=5; player=ZED; game=Chess; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P; online=Y; vornakelcompliant=A\n"
    "proposal id=6; player=BETTY; game=Chess; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P; online=Y; vornakelcompliant=A\n"
    "proposal id=7; player=ALF; game=Go; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P; online=Y; vornakelcompliant=A\n";

// The board's proposer lines (ZED's, then BETTY's), its CV button, the panel's ok; the board's
// diary button and the diary's way back.
constexpr int kProposerX = 400, kZedY = 205, kBettyY = 216;
constexpr int kCvX = 476, kCvY = 310, kOkX = 357, kOkY = 293;
constexpr int kDiaryX = 352, kDiaryY = 404, kNoticeX = 88, kNoticeY = 298;

class Refusals : public CompetitionRun {};

// BETTY's ladder listed, then deleted by BETTY on her own connection; ALF's own is listed after it.
const char* const kLadders =
    "ladder name=Chess Ladder; managed=Y; creator=BETTY; game=Chess; prospectus=Climb it; "
    "maxentry=16; challenge=2; period=7; drop=1\n"
    "laentrant ladder=Chess Ladder; player=BETTY; position=1\n"
    "ladder name=Odd Ladder; managed=N; creator=ALF; game=Go; prospectus=Odd games only; "
    "maxentry=12; challenge=1; period=3; drop=2\n";

TEST_F(Refusals, ARefusedFindOfAFormGoneLeavesTheNextFormWaitingForItsOwn) {
    using namespace compe2e;
    auto service = serve("ALF,ALFPASS\nBETTY,BETTYPW\n", kLadders, {"--delay=500"});
    ASSERT_NE(service->port(), 0) << service->log();
    Script s;
    s.toTheBoard().toClubs();
    chooseType(s, 1);
    chooseMembership(s, kNo);
    search(s, 3).awaitFile("deleted.txt", "deleted");
    // BETTY's ladder, gone from the registry, viewed and left before the refusal is back;
    // then ALF's own. The refusal reaches no form; the second form waits for its own answer.
    click(click(s, kFirstResult), kDetails).await("NewLadder");
    click(s, kFormCancel).await("~NewLadder");
    click(click(s, At{300, 184}), kDetails).await("NewLadder");
    s.await("A<<Merror[0,0][Record not found]").got("Afind").settle().png("odd.png");
    click(s, kFormSave).got("Aupdate").notice("Ladder updated", "saved.png");
    click(s, kFormCancel).await("~NewLadder").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    click(s, kNoticeboard).await("~Clubs").settle();
    const pid_t client = start(s.text(), env(*service));
    ASSERT_GT(client, 0);

    // Once ALF has his list, BETTY deletes her ladder.
    const std::string listed = "Aclose[0,0][3,";
    EXPECT_TRUE(clientrun::waitOnFile(dir + "/api.log", 90000, [&] {
        return trace().find(listed) != std::string::npos;
    })) << trace();
    e2e::SecondConnection betty(uint16_t(service->port()));
    ASSERT_TRUE(betty.connected);
    ASSERT_EQ(betty.logOn("BETTY", 20), "");
    ladder gone{};
    std::strcpy(gone.name, "Chess Ladder");
    std::strcpy(gone.creator, "BETTY");
    EXPECT_EQ(betty.create(Pdelete, "ladder", gone, ladder_pack, 20), "Rdelete");
    clientrun::put(dir + "/deleted.txt", "deleted\n");
    ASSERT_EQ(finish(client), 0) << errors;

    const std::string seen = trace();
    EXPECT_EQ(seen.find("[Record not found,"), std::string::npos) << "no notice of it:\n" << seen;
    EXPECT_NE(seen.find("\nMerror[0,0][Record not found]\n"), std::string::npos)
        << "taken by nobody:\n"
        << seen;
    EXPECT_NE(service->log().find("record Pupdate ladder id=0 name='Odd Ladder'"),
              std::string::npos)
        << service->log();
    const testscript::Screenshot odd = shot("odd.png");
    EXPECT_GT(clientrun::colours(odd, 199, 123, 200, 13).size(), 1u) << "its own name";
}

TEST_F(Refusals, ARefusalForAPanelGoneReachesNoOtherPanel) {
    auto service = serve(kPlayers, kTables, {"--delay=500"});
    ASSERT_NE(service->port(), 0) << service->log();
    Script s;
    s.toTheBoard();
    // ZED's CV asked for and the panel closed before the refusal is back; then BETTY's.
    s.click(kProposerX, kZedY).click(kCvX, kCvY).await("PlayerCV()");
    s.click(kOkX, kOkY).await("~PlayerCV");
    s.click(kProposerX, kBettyY).click(kCvX, kCvY).await("PlayerCV()");
    s.await("A<<Merror[0,0][Nickname not registered]").got("Afind[").settle().png("cv.png");
    s.click(kOkX, kOkY).await("~PlayerCV").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string seen = trace();
    EXPECT_EQ(seen.find("DispError"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Mdisperror["), std::string::npos) << seen;
    // The refusal was taken by nobody: its delivery names no screen.
    EXPECT_NE(seen.find("\nMerror[0,0][Nickname not registered]\n"), std::string::npos) << seen;
    const testscript::Screenshot cv = shot("cv.png");
    EXPECT_GT(clientrun::colours(cv, 271, 193, 185, 12).size(), 1u) << "BETTY's nickname";
    EXPECT_GT(clientrun::colours(cv, 271, 216, 234, 47).size(), 1u) << "BETTY's CV";
}

TEST_F(Refusals, ADiaryClosedAndOpenedAgainAtOnceReadsItsRows) {
    auto service = serve(kPlayers, kTables, {"--delay=500"});
    ASSERT_NE(service->port(), 0) << service->log();
    Script s;
    s.toTheBoard();
    // Closed before its search is answered and opened again straight away: the second waits
    // for the first one's close, then searches.
    s.click(kDiaryX, kDiaryY).await("MyDiary").click(kNoticeX, kNoticeY).await("~MyDiary");
    s.click(kDiaryX, kDiaryY).await("MyDiary");
    s.await("V2A[0,0][Rclose u.open.fid=11 ", 15).got("Aclose[0,0][11,").settle().png("diary.png");
    s.click(kNoticeX, kNoticeY).await("~MyDiary").got("Aclose[0,0][1,").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string seen = trace();
    for (const char* never : {"[Search in progress,", "[object in use,", "DispError"})
        EXPECT_EQ(seen.find(never), std::string::npos) << never << "\n" << seen;
    // Both opens of the diary's list reached the service: the second was not refused here.
    const std::string got = service->log(), open = "Popen registry/proposal filter='ALF,MYDIARY'";
    const size_t first = got.find(open);
    ASSERT_NE(first, std::string::npos) << got;
    EXPECT_NE(got.find(open, first + 1), std::string::npos) << got;
    EXPECT_EQ(linesShown(shot("diary.png"), 188, 199, 115, 6), 1) << "ALF's own proposal";
}

} // namespace

} // namespace refusals
