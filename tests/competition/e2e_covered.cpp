// A form's details that arrive under a dialog, end to end over a line that holds every byte
// from the service for half a second: ALF opens his own club, ladder, league and knockout and
// presses save before the details have come. The notice that asks him to wait stays whole
// while the details arrive beneath it, and once he has dismissed it the form shows what the
// service holds, which is what a save then sends.
#include "tests/competition/e2e_run.h"

#include <vector>

// This file's own names, kept apart from those of the other files of its test program.
namespace compcovered {

namespace {
using namespace compe2e;
using compe2e::CompetitionRun;
using compe2e::region;
using compe2e::Script;

const char* const kPlayers = "ALF,ALFPASS\n";

// One of each, all ALF's own and none entered, each number and date away from the form's
// starting value.
const char* const kTables =
    "club name=Home Club; managed=N; creator=ALF; prospectus=Our own room\n"
    "ladder name=Odd Ladder; managed=N; creator=ALF; game=Go; prospectus=Odd games only; "
    "maxentry=20; challenge=1; period=5; drop=1\n"
    "league name=Long League; managed=N; creator=ALF; game=Draughts; prospectus=Ten weeks; "
    "club=; numdiv=2; sizediv=12; places=2; win=4; draw=2; lose=1; start=01/01/30; length=10; "
    "numgame=2\n"
    "knockout name=Quick Cup; managed=N; creator=ALF; game=Chess; prospectus=One round; "
    "club=; maxentry=12; drawdate=01/03/30; length=9\n";

struct Rectangle {
    int x, y, w, h;
};

struct Form {
    const char* name;   // its class, as the trace names it
    const char* record; // its record type
    int type, fid;      // its row of the type dialog, its search's browser
    At save, cancel;
    At neutral; // a place on the form's picture that holds no widget
    const char* updated;
    const char* sent;                // what the update carries of the record
    std::vector<Rectangle> settings; // its number and date fields
};

const Form kClub{.name = "NewClub",
                 .record = "club",
                 .type = 0,
                 .fid = 2,
                 .save = kFormSave,
                 .cancel = kFormCancel,
                 .neutral = {180, 180},
                 .updated = "Club updated",
                 .sent = "name='Home Club' managed='N' creator='ALF' prospectus='Our own room'",
                 .settings = {}};
const Form kLadder{
    .name = "NewLadder",
    .record = "ladder",
    .type = 1,
    .fid = 3,
    .save = kFormSave,
    .cancel = kFormCancel,
    .neutral = {180, 40},
    .updated = "Ladder updated",
    .sent = "prospectus='Odd games only' club='' maxentry=20 challenge=1 period=5 drop=1\n",
    .settings = {{396, 275, 26, 13}, {541, 182, 36, 13}, {541, 229, 36, 13}, {541, 277, 36, 13}}};
const Form kLeague{.name = "NewLeague",
                   .record = "league",
                   .type = 2,
                   .fid = 4,
                   .save = kLeagueSave,
                   .cancel = kLeagueCancel,
                   .neutral = {180, 40},
                   .updated = "League updated",
                   .sent = "prospectus='Ten weeks' club='' numdiv=2 sizediv=12 places=2 win=4 "
                           "draw=2 lose=1 start='01/01/30' length=10 numgame=2\n",
                   .settings = {{214, 279, 38, 13},
                                {306, 279, 26, 13},
                                {378, 279, 55, 13},
                                {472, 279, 14, 13},
                                {528, 279, 14, 13},
                                {584, 279, 14, 13},
                                {528, 225, 14, 13},
                                {546, 176, 26, 13}}};
const Form kKnockout{.name = "NewKnockout",
                     .record = "knockout",
                     .type = 3,
                     .fid = 5,
                     .save = kFormSave,
                     .cancel = kFormCancel,
                     .neutral = {180, 40},
                     .updated = "Knockout updated",
                     .sent = "prospectus='One round' club='' maxentry=12 drawdate='01/03/30' "
                             "length=9\n",
                     .settings = {{541, 182, 36, 13}, {541, 229, 36, 13}, {531, 277, 56, 13}}};

// The form over the screens beneath, down to the top of its buttons and left of the pointer
// on the notice's continue: the notice and every field but the bottom row's.
constexpr Rectangle kFormArea{110, 0, 530, 265};
constexpr At kNoticeContinue{334, 269};

std::vector<uint32_t> pixels(const testscript::Screenshot& s, const Rectangle& r) {
    return region(s, r.x, r.y, r.w, r.h);
}

std::string png(const Form& f, const char* what) {
    return std::string(f.name) + "-" + what + ".png";
}

class CoveredForms : public CompetitionRun {
  protected:
    // Save pressed as soon as the form is up; the notice while the details are still out and
    // once they have come; the form after continue; its save; and the form opened again
    // without a notice, for what it shows of the same details.
    void saveBeforeTheDetails(Script& s, const Form& f) {
        chooseType(s, f.type);
        chooseMembership(s, kNo);
        search(s, f.fid);
        click(click(s, kFirstResult), kDetails).await(f.name).settle().png(png(f, "opened"));
        click(s, f.save)
            .await("Mdisperror[")
            .await("][Please wait until the details have arrived,");
        s.await("DispError").settle().png(png(f, "wait"));
        s.got("Afind").settle().png(png(f, "covered"));
        // A click on the form's picture leaves no field focused, as the save did, and takes
        // the pointer off the fields.
        click(s, kNoticeContinue).await("~DispError").settle();
        click(s, f.neutral).settle().png(png(f, "after"));
        click(s, f.save).got("Aupdate").notice(f.updated, png(f, "saved"));
        click(s, f.cancel).await(std::string("~") + f.name).settle();
        click(click(s, kFirstResult), kDetails).await(f.name).got("Afind").settle();
        click(s, f.neutral).settle().png(png(f, "plain"));
        click(s, f.cancel).await(std::string("~") + f.name).settle();
        click(s, kResultsContinue).await("~CandCList").settle();
    }

    void check(const Form& f, const std::string& got, const std::string& seen) {
        SCOPED_TRACE(f.name);
        const size_t built = seen.find(std::string("\n") + f.name + "\n");
        ASSERT_NE(built, std::string::npos) << seen;
        EXPECT_LT(seen.find("\nDispError\n", built), seen.find("A<<Afind", built))
            << "the details came before the notice";
        const testscript::Screenshot opened = shot(png(f, "opened").c_str()),
                                     wait = shot(png(f, "wait").c_str()),
                                     covered = shot(png(f, "covered").c_str()),
                                     after = shot(png(f, "after").c_str()),
                                     plain = shot(png(f, "plain").c_str());
        EXPECT_TRUE(pixels(covered, kFormArea) == pixels(wait, kFormArea))
            << "the details drew under the notice";
        EXPECT_TRUE(pixels(after, kFormArea) == pixels(plain, kFormArea))
            << "after continue the form shows other than the details";
        for (const Rectangle& r : f.settings) {
            EXPECT_TRUE(pixels(after, r) == pixels(plain, r))
                << "the setting at " << r.x << "," << r.y;
            EXPECT_FALSE(pixels(after, r) == pixels(opened, r))
                << "the setting at " << r.x << "," << r.y << " shows its starting value";
        }
        const size_t update = got.find(std::string("record Pupdate ") + f.record);
        ASSERT_NE(update, std::string::npos) << got;
        EXPECT_NE(got.find(f.sent, update), std::string::npos) << got.substr(update);
    }

    void runForms(std::initializer_list<const Form*> forms) {
        auto service = serve(kPlayers, kTables, {"--delay=500"});
        ASSERT_NE(service->port(), 0) << service->log();
        Script s;
        s.toTheBoard().toClubs();
        for (const Form* f : forms) saveBeforeTheDetails(s, *f);
        click(s, kNoticeboard).await("~Clubs").settle();
        ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;
        const std::string got = service->log();
        for (const Form* f : forms) check(*f, got, trace());
    }
};

TEST_F(CoveredForms, ALadderAndALeagueShowTheirDetailsOnceTheNoticeHasGone) {
    runForms({&kLadder, &kLeague});
}

TEST_F(CoveredForms, AClubAndAKnockoutShowTheirDetailsOnceTheNoticeHasGone) {
    runForms({&kClub, &kKnockout});
}

} // namespace

} // namespace compcovered
