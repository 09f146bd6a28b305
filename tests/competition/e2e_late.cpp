// Answers that come late, end to end over a line that holds every byte from the service for
// half a second: ALF looks at BETTY's ladder and leaves it at once, then opens the details of
// his own. The first answer to arrive is BETTY's ladder's; his form must not take it, or its
// save would write her ladder under his name.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace complate {

namespace {
using namespace compe2e;
using compe2e::CompetitionRun;
using compe2e::Script;

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\n";

// Neither ladder has ALF on it, so a search of those he is not on lists BETTY's, then his.
const char* const kTables =
    "ladder name=Chess Ladder; managed=Y; creator=BETTY; game=Chess; prospectus=Climb it; "
    "maxentry=16; challenge=2; period=7; drop=1\n"
    "laentrant ladder=Chess Ladder; player=BETTY; position=1\n"
    "ladder name=Odd Ladder; managed=N; creator=ALF; game=Go; prospectus=Odd games only; "
    "maxentry=12; challenge=1; period=3; drop=2\n";

constexpr At kSecondResult{300, 184};

class LateAnswers : public CompetitionRun {};

TEST_F(LateAnswers, AFormTakesOnlyTheAnswerToItsOwnFind) {
    auto service = serve(kPlayers, kTables, {"--delay=500"});
    ASSERT_NE(service->port(), 0) << service->log();
    Script s;
    s.toTheBoard().toClubs();
    chooseType(s, 1);
    chooseMembership(s, kNo);
    search(s, 3).png("ladders.png");
    // BETTY's ladder viewed and left before its details arrive; then ALF's own.
    click(click(s, kFirstResult), kDetails).await("NewLadder");
    click(s, kFormCancel).await("~NewLadder");
    click(click(s, kSecondResult), kDetails).await("NewLadder");
    // BETTY's ladder's answer comes first and reaches no form; its own follows.
    s.got("Afind").got("Afind").settle().png("odd.png");
    click(s, kFormSave).got("Aupdate").notice("Ladder updated", "saved.png");
    click(s, kFormCancel).await("~NewLadder").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    click(s, kNoticeboard).await("~Clubs").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string got = service->log(), seen = trace();
    EXPECT_EQ(got.find("Pupdate ladder id=0 name='Chess Ladder'"), std::string::npos) << got;
    EXPECT_NE(got.find("record Pupdate ladder id=0 name='Odd Ladder' managed='N' creator='ALF' "
                       "game='Go' prospectus='Odd games only' club='' maxentry=12 challenge=1 "
                       "period=3 drop=2\n"),
              std::string::npos)
        << got;
    EXPECT_EQ(seen.find("Boot got unexpected message"), std::string::npos) << seen;
    const testscript::Screenshot odd = shot("odd.png");
    EXPECT_GT(colours(odd, 199, 123, 200, 13).size(), 1u) << "its own name";
}

} // namespace

} // namespace complate
