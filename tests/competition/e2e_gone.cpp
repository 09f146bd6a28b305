// Joining a club that has gone end to end: ALF's list of clubs to join shows two of BETTY's,
// one with a password, and CYRIL's. Once ALF has his list, BETTY deletes both of hers on a
// connection of her own. ALF joins each in turn, the one with a password through its dialog:
// he is told the club has gone, never that he joined it, and the service keeps no membership
// of either. CYRIL's club, still there, he joins as ever.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace clubgone {

namespace {
using namespace compe2e;

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\nCYRIL,CYRILPW\n";
const char* const kTables =
    "club name=Betty Club; managed=N; creator=BETTY; prospectus=Open to all\n"
    "club name=Rook Club; managed=N; creator=BETTY; prospectus=Members only; password=ROOK\n"
    "club name=Chess Club; managed=N; creator=CYRIL; prospectus=Friendly games\n"
    "clubmember club=Betty Club; player=BETTY\n"
    "clubmember club=Rook Club; player=BETTY\n"
    "clubmember club=Chess Club; player=CYRIL\n";
const char* const kGone = "This club no longer exists";

// The results' lines, a text line apart; their join button; where the error display's text
// stands.
constexpr int kLine = clientrun::kTextLine;
constexpr At kJoin{333, 316};
constexpr int kTextX = 137, kTextY = 237, kTextW = 397, kTextH = 11;

class ClubGone : public CompetitionRun {};

TEST_F(ClubGone, AJoinOfAClubDeletedMeanwhileIsRefusedAndWritesNothing) {
    auto service = serve(kPlayers, kTables);
    ASSERT_NE(service->port(), 0) << service->log();

    Script s;
    s.toTheBoard().toClubs();
    chooseMembership(s, kNo);
    search(s, 2).png("listed.png").awaitFile("deleted.txt", "deleted");
    // BETTY's open club: the service's refusal, in the error display.
    click(click(s, kFirstResult), kJoin).got("Merror");
    s.notice(kGone, "gone.png");
    // Her club with a password: the right one typed, then the same refusal.
    click(click(s, At{kFirstResult.x, kFirstResult.y + kLine}), kJoin).await("Common").settle();
    s.type("ROOK").key("Enter").await("~GetPassword").got("Merror");
    s.notice(kGone, "gone-password.png").png("after-gone.png");
    // CYRIL's club is there: joined.
    click(click(s, At{kFirstResult.x, kFirstResult.y + 2 * kLine}), kJoin).got("Acreate");
    s.notice("You have joined this club", "joined.png").png("joined-list.png");
    click(s, kResultsContinue).await("~CandCList").settle();
    click(s, kNoticeboard).await("~Clubs").settle();
    const pid_t client = start(s.text(), env(*service));
    ASSERT_GT(client, 0);

    // Once ALF has his list, BETTY deletes both her clubs.
    EXPECT_TRUE(clientrun::waitOnFile(dir + "/api.log", 90000, [&] {
        return trace().find("Aclose[0,0][2,") != std::string::npos;
    })) << trace();
    e2e::SecondConnection betty(uint16_t(service->port()));
    ASSERT_TRUE(betty.connected);
    ASSERT_EQ(betty.logOn("BETTY", 20), "");
    for (const char* name : {"Betty Club", "Rook Club"}) {
        club gone{};
        std::strcpy(gone.name, name);
        std::strcpy(gone.creator, "BETTY");
        EXPECT_EQ(betty.create(Pdelete, "club", gone, club_pack, 20), "Rdelete") << name;
    }
    clientrun::put(dir + "/deleted.txt", "deleted\n");
    ASSERT_EQ(finish(client), 0) << errors;

    // ALF asked for both, and was told each had gone (an error, kind 1), and joined once.
    const std::string got = service->log(), seen = trace();
    for (const char* name : {"Betty Club", "Rook Club", "Chess Club"})
        EXPECT_NE(got.find(std::string("record Pcreate clubmember id=0 club='") + name +
                           "' player='ALF'\n"),
                  std::string::npos)
            << name << "\n"
            << got;
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = seen.find(text); at != std::string::npos; at = seen.find(text, at + 1))
            ++n;
        return n;
    };
    const std::string refused = std::string("A<<Merror[0,0][") + kGone + "]\n";
    EXPECT_EQ(count(refused), 2u) << seen;
    EXPECT_EQ(count("A<<Acreate["), 1u) << seen;
    // Each notice of it an error (kind 1), whoever passes it on: "[TEXT,ADDRESS,1]".
    const std::string shown = std::string("[") + kGone + ",";
    for (size_t at = seen.find(shown); at != std::string::npos; at = seen.find(shown, at + 1)) {
        const size_t end = seen.find(']', at);
        EXPECT_EQ(seen.substr(end - 2, 3), ",1]") << seen.substr(at, end - at + 1);
    }
    EXPECT_GT(seen.find("[You have joined this club,"), seen.rfind(refused))
        << "joined only once both were refused:\n"
        << seen;

    // The service keeps ALF in CYRIL's club alone; BETTY's clubs took their members with them.
    const auto members =
        compe2e::browse<clubmember, clubmember_unpack>(betty, 6, "registry/clubmember", "");
    std::vector<std::string> rows;
    for (const clubmember& m : members) rows.push_back(std::string(m.club) + "/" + m.player);
    EXPECT_EQ(rows, (std::vector<std::string>{"Chess Club/CYRIL", "Chess Club/ALF"}));

    // What ALF saw: the refusal's text up, the same from either road, and not the text of a
    // join; his list as it was until the join that was let through took its line away.
    const testscript::Screenshot listed = shot("listed.png"), gone = shot("gone.png"),
                                 viaPassword = shot("gone-password.png"),
                                 afterGone = shot("after-gone.png"), ok = shot("joined.png"),
                                 joinedList = shot("joined-list.png");
    const auto text = [](const testscript::Screenshot& p) {
        return region(p, kTextX, kTextY, kTextW, kTextH);
    };
    EXPECT_GT(colours(gone, kTextX, kTextY, kTextW, kTextH).size(), 1u) << "a text is up";
    EXPECT_NE(text(gone), text(listed)) << "the error display is up";
    EXPECT_EQ(text(viaPassword), text(gone)) << "the same refusal through the password";
    EXPECT_NE(text(ok), text(gone)) << "a join's notice reads otherwise";
    EXPECT_EQ(linesShown(listed, 212, 165, 300, 6), 3);
    EXPECT_EQ(linesShown(afterGone, 212, 165, 300, 6), 3) << "a refusal leaves the list";
    EXPECT_EQ(linesShown(joinedList, 212, 165, 300, 6), 2) << "the club joined left it";
}

} // namespace

} // namespace clubgone
