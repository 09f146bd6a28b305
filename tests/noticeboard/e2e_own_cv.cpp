// ALF's own CV, end to end: typed into his details until the box takes no more, every row of
// it full to the box's edge, and saved, then read in the CV panel on his own proposal in his
// diary, which shows what the details' box showed, row for row and pixel for pixel; and a blank
// typed where the first row's letters end a few pixels short of the box's edge, which shows.
#include "tests/competition/e2e_run.h"

// This file's own names, kept apart from those of the other files of its test program.
namespace owncv {

namespace {
using compe2e::region;
using compe2e::Script;

const char* const kPlayers = "ALF,ALFPASS\n";

// ALF's own proposal, the one row of his diary.
const char* const kTables =
    "proposal id=6; player=ALF; game=Go; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P; online=Y; vornakelcompliant=A\n";

// Two words as wide as the CV box in the player's font, and the blank the row breaks after.
const char* const kRow = "WWWWWWWWWWWW rwmmmmmmmmmm";

class OwnCv : public compe2e::CompetitionRun {};

TEST_F(OwnCv, ACvThatFilledTheDetailsBoxShowsWholeInThePanel) {
    auto service = serve(kPlayers, kTables);
    ASSERT_NE(service->port(), 0) << service->log();
    std::string cv;
    for (int i = 0; i < 4; ++i) cv += (i ? " " : "") + std::string(kRow);
    // Where: the board's diary button (352, 404); the diary's first proposer (400, 204), its cv
    // (476, 310) and details (95, 326) buttons; the details' CV (300, 244), call-back number
    // (300, 300) and save (353, 368); the panel's ok (357, 293).
    Script s;
    s.toTheBoard();
    s.click(352, 404).await("MyDiary").got("Aclose[0,0][11,").settle();
    s.click(95, 326).await("Register").got("Afind[").settle();
    // More than the box takes: the last word finds no room.
    s.click(300, 244).settle().type(cv + " more").click(300, 300);
    s.move(620, 472).settle().png("details.png");
    s.click(353, 368).got("Aupdate[").await("~Register").settle();
    s.click(400, 204).click(476, 310).await("PlayerCV()").got("Afind[");
    // The pointer out of the way of the pictures.
    s.move(620, 472).settle().png("panel.png");
    s.click(357, 293).await("~PlayerCV").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    const std::string log = service->log();
    EXPECT_NE(log.find("cv='" + cv + "'"), std::string::npos) << log;
    // Four rows of 11 pixels in each box.
    const testscript::Screenshot details = shot("details.png"), panel = shot("panel.png");
    const std::vector<uint32_t> typed = region(details, 287, 239, 235, 44);
    EXPECT_GE(std::set<uint32_t>(typed.begin(), typed.end()).size(), 2u) << "the CV typed";
    EXPECT_GE(clientrun::colours(details, 287 + 230, 239 + 33, 5, 11).size(), 2u)
        << "its last row reaches the box's edge";
    EXPECT_EQ(region(panel, 271, 216, 235, 44), typed) << "the panel shows what was typed";
}

// Letters that end 4 pixels short of the box's edge in the player's font, room for a blank (3)
// but not for the text cursor (2) after it. The blank shows, the Backspace that takes it away
// puts the picture back, and typed again it is saved.
TEST_F(OwnCv, ABlankAtTheEndOfACvRowShowsAndIsSaved) {
    auto service = serve(kPlayers, kTables);
    ASSERT_NE(service->port(), 0) << service->log();
    const std::string letters = std::string(38, 'e') + "l";
    Script s;
    s.toTheBoard();
    s.click(352, 404).await("MyDiary").got("Aclose[0,0][11,").settle();
    s.click(95, 326).await("Register").got("Afind[").settle();
    s.click(300, 244).settle().type(letters).move(620, 472).settle().png("before.png");
    s.key("32").settle().png("blank.png").key("Backspace").settle().png("back.png");
    s.key("32").click(353, 368).got("Aupdate[").await("~Register").settle();
    ASSERT_EQ(run(s.text(), env(*service)), 0) << errors;

    EXPECT_NE(service->log().find("cv='" + letters + " '"), std::string::npos) << service->log();
    const testscript::Screenshot before = shot("before.png"), blank = shot("blank.png"),
                                 back = shot("back.png");
    const std::vector<uint32_t> typed = region(before, 287, 239, 235, 44);
    EXPECT_GE(clientrun::colours(before, 287 + 225, 239, 5, 11).size(), 2u)
        << "the letters reach near the edge";
    EXPECT_NE(region(blank, 287, 239, 235, 44), typed) << "the blank shows";
    EXPECT_EQ(region(back, 287, 239, 235, 44), typed) << "and its Backspace puts the box back";
}

} // namespace

} // namespace owncv
