// A club saved by its creator end to end: ALF changes the prospectus of his club, which the
// service manages, through the club form; the form sends managed 'N' as it always does. BETTY,
// on a connection of her own, reads the club back as the service keeps it, and is refused when
// she writes to it herself.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace compowners {

namespace {
using namespace compe2e;

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\n";
const char* const kTables =
    "club name=Alf Club; managed=Y; creator=ALF; prospectus=Old text; password=ROOK\n";

class OwnersRun : public CompetitionRun {};

TEST_F(OwnersRun, TheCreatorsClubUpdateKeepsWhatTheServiceOwns) {
    auto service = serve(kPlayers, kTables);
    ASSERT_NE(service->port(), 0) << service->log();

    Script s;
    s.toTheBoard().toClubs();
    chooseMembership(s, kNo);
    search(s, 2);
    click(click(s, kFirstResult), kDetails).await("NewClub").got("Afind").settle();
    s.key("Home").type("New ").settle();
    click(s, kFormSave).got("Aupdate").notice("Club updated", "updated.png");
    click(s, kFormCancel).await("~NewClub").settle();
    click(s, kResultsContinue).await("~CandCList").settle();
    click(s, kNoticeboard).await("~Clubs").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string got = service->log();
    EXPECT_NE(got.find("record Pupdate club id=0 name='Alf Club' managed='N' creator='ALF' "
                       "prospectus='New Old text'"),
              std::string::npos)
        << "the form's record, as it builds it\n"
        << got;

    e2e::SecondConnection betty(uint16_t(service->port()));
    ASSERT_TRUE(betty.connected);
    ASSERT_EQ(betty.logOn("BETTY", 20), "");
    auto readBack = [&] {
        const auto clubs =
            compe2e::browse<club, club_unpack>(betty, 2, "registry/club", "BETTY,NonMember");
        return clubs.size() == 1 ? clubs[0] : club{};
    };
    const club saved = readBack();
    EXPECT_STREQ(saved.name, "Alf Club");
    EXPECT_EQ(saved.managed, 'Y') << "the service's mark stays";
    EXPECT_STREQ(saved.creator, "ALF");
    EXPECT_STREQ(saved.prospectus, "New Old text");
    EXPECT_STREQ(saved.password, "ROOK");

    // BETTY's own writes to ALF's club: refused, and the club as it was.
    club hers = saved;
    hers.id = 0;
    std::strcpy(hers.prospectus, "Betty's now");
    EXPECT_EQ(betty.create(Pupdate, "club", hers, club_pack, 20),
              std::string("Rerror ") + "Only its creator may change or delete it");
    EXPECT_EQ(betty.create(Pdelete, "club", hers, club_pack, 20),
              std::string("Rerror ") + "Only its creator may change or delete it");
    std::strcpy(hers.name, "Betty Club");
    EXPECT_EQ(betty.create(Pcreate, "club", hers, club_pack, 20),
              std::string("Rerror ") + "A new record must name the player signed on as its own")
        << "a club made in ALF's name";
    const club after = readBack();
    EXPECT_STREQ(after.prospectus, "New Old text");
    EXPECT_STREQ(after.creator, "ALF");
}

} // namespace
} // namespace compowners
