// The board's filters and a new proposal, end to end: the real client program, headless under a
// script, through the welcome page's board link to the board, against the test service
// program. Each filter is set through its own dialog from the filter summary and searched
// with; the board must then list exactly the proposals the service's search gives, which the
// test finds in the pictures by the rows of the first, unfiltered board. A proposal made
// through the form is shown on the board and found by a second connection.
#include "board_script.h"
#include "second_connection.h"
#include "tests/screens/client_run.h"

#include <set>

// This file's own names, kept apart from those of the other files of its test program.
namespace boardsearch {

namespace {
using clientrun::ClientRun;
using clientrun::Service;

const char* const kPlayers = "ALF,ALFPASS\nBOB,BOBPW\n";

// The board's first search lists them in this order. "NOW" starts today as far as the
// service's day filters go; 1999's days never are today.
const char* const kTables =
    "proposal player=CYRIL; game=Draughts; number=2; minskill=1; maxskill=9; "
    "start=21/12/99 19:30:00; status=P; online=Y; vornakelcompliant=A\n"
    "proposal player=DORA; game=Chess; number=2; minskill=2; maxskill=8; "
    "start=NOW; status=P; online=Y; vornakelcompliant=A\n"
    "proposal player=DORA; game=Chess; number=2; minskill=3; maxskill=10; "
    "start=22/12/99 20:00:00; status=P; online=N; vornakelcompliant=A\n"
    "proposal player=EDDIE; game=Chess; number=2; minskill=4; maxskill=6; "
    "start=NOW; status=P; online=Y; vornakelcompliant=I\n"
    "proposal player=DORA; game=Draughts; number=2; minskill=1; maxskill=5; "
    "start=NOW; status=P; online=Y; vornakelcompliant=M\n"
    "proposal player=FAY; game=Chess; number=2; minskill=8; maxskill=10; "
    "start=NOW; status=P; online=N; vornakelcompliant=N\n"
    "proposal player=GUS; game=Chess; number=2; minskill=1; maxskill=2; "
    "start=NOW; status=P; online=Y; vornakelcompliant=A\n";

using boardscript::await;
using boardscript::click;
using boardscript::got;
using boardscript::kContinue;
using boardscript::kQuit;
using boardscript::kToTheBoard;

// Where things are. The board's edit and proposal buttons are where the filter summary's and
// the new proposal's search/create and cancel are; the four arrows stand beside the fields.
const std::string kEdit = click(88, 298);
const std::string kSearch = click(88, 298);
const std::string kNewProposal = click(88, 326);
const std::string kCreate = click(88, 298);
const std::string kGameArrow = click(170, 175);
const std::string kProposerArrow = click(170, 207);
const std::string kTimeArrow = click(170, 239);
const std::string kSkillArrow = click(170, 271);
const std::string kDialogOk = click(347, 306);
// The game dialogs' first line: Chess, the one game of the sample settings.
const std::string kChess = click(400, 194);
// The skill slider's thumbs rest on boundaries 30 pixels apart from x 252: the low one moved
// to boundary 2 and the high one to 7 choose levels 3 to 7.
const std::string kSkill3To7 =
    "move 252 240\nwait 5\npress\nwait 5\nmove 282 240\nwait 5\nmove 312 240\nwait 5\n"
    "release\nwait 5\nmove 552 240\nwait 5\npress\nwait 5\nmove 502 240\nwait 5\n"
    "move 462 240\nwait 5\nrelease\nwait 5\n";
// The proposer dialogs' nickname field.
const std::string kPlayerField = click(300, 279);

// The board's result rows: line k of the seven lists, from the icon to the skill.
std::vector<uint32_t> row(const testscript::Screenshot& s, int k) {
    std::vector<uint32_t> out;
    for (int y = 200 + clientrun::kTextLine * k; y < 200 + clientrun::kTextLine * (k + 1); ++y)
        for (int x = 175; x < 620; ++x) out.push_back(s.px(x, y));
    return out;
}

using clientrun::area;

// The delivered Anext answers of fid 1 with a record, between each open of the board's
// search and the next.
std::vector<int> rowsPerSearch(const std::string& trace) {
    std::vector<int> out;
    size_t at = 0;
    while ((at = trace.find("Popen u.open.fid=1 ", at)) != std::string::npos) {
        const size_t end = trace.find("Popen u.open.fid=1 ", at + 1);
        int rows = 0;
        for (size_t n = trace.find("\nAnext[0,0][1,", at); n < end;
             n = trace.find("\nAnext[0,0][1,", n + 1))
            rows += trace.compare(n, 17, "\nAnext[0,0][1,0]\n") != 0;
        out.push_back(rows);
        at += 1;
    }
    return out;
}

class BoardSearch : public ClientRun {
  protected:
    std::string trace() { return clientrun::slurp(dir + "/api.log"); }
};

TEST_F(BoardSearch, EachFilterSetThroughItsDialogNarrowsTheBoardToWhatTheServiceFinds) {
    clientrun::put(dir + "/search-players.txt", kPlayers);
    clientrun::put(dir + "/search-tables.txt", kTables);
    Service service(dir, {"--players=" + dir + "/search-players.txt",
                          "--tables=" + dir + "/search-tables.txt", "--trace-nick=ALF"});
    ASSERT_NE(service.port(), 0) << service.log();

    // Each search: the filter summary opened from the board, one dialog, the search read whole.
    auto search = [](const std::string& dialog, const std::string& name, const std::string& choose,
                     const char* picture) {
        return kEdit + await("BaseFilter") + dialog + await(name) + choose + kDialogOk +
               await("~" + name) + kSearch + await("~BaseFilter") + got("Aclose[0,0][1,") +
               "wait 5\npng " + picture + "\n";
    };
    const std::string script =
        kToTheBoard + "wait 5\npng all.png\n" +
        search(kGameArrow, "FilterGame", await("FilterGame::populate") + kChess, "game.png") +
        search(kSkillArrow, "FilterSkill", kSkill3To7, "skill.png") +
        search(kTimeArrow, "FilterTime", click(432, 202), "time.png") +
        search(kProposerArrow, "FilterProposer", kPlayerField + "type DORA\n", "proposer.png") +
        kQuit + await("~Board") + await("NickName") + "wait 5\nexit 0\n";
    ASSERT_EQ(run(script, env(service)), 0) << errors;

    // The service was asked with each filter in turn, the one before it narrowed once more.
    const std::vector<std::string> filters = {
        "ALF,NOW,1,10,*,*,*",      "ALF,NOW,1,10,Chess,*,*",     "ALF,NOW,3,7,Chess,*,*",
        "ALF,TODAY,3,7,Chess,*,*", "ALF,TODAY,3,7,Chess,DORA,*",
    };
    const std::string got = service.log();
    size_t at = 0;
    for (const std::string& f : filters) {
        at = got.find("1 record Popen registry/proposal filter='" + f + "'", at);
        EXPECT_NE(at, std::string::npos) << f << "\n" << got;
        if (at == std::string::npos) break;
    }
    EXPECT_EQ(rowsPerSearch(trace()), (std::vector<int>{7, 5, 3, 2, 1}));

    // What the board listed after each search, as rows of the unfiltered board (which shows
    // all seven); rows past the last are empty.
    const testscript::Screenshot all = shot("all.png"), game = shot("game.png"),
                                 skill = shot("skill.png"), time = shot("time.png"),
                                 proposer = shot("proposer.png");
    struct Listed {
        const testscript::Screenshot* shot;
        const char* what;
        std::vector<int> rows; // the unfiltered board's row shown on each line
    };
    const Listed listed[] = {
        {&game, "Chess", {1, 2, 3, 5, 6}},
        {&skill, "Chess, skill 3-7", {1, 2, 3}},
        {&time, "Chess, skill 3-7, today", {1, 3}},
        {&proposer, "Chess, skill 3-7, today, DORA", {1}},
    };
    for (const Listed& l : listed) {
        for (size_t k = 0; k < l.rows.size(); ++k)
            EXPECT_EQ(row(*l.shot, int(k)), row(all, l.rows[k])) << l.what << " line " << k;
        for (int k = int(l.rows.size()) + 1; k < 7; ++k)
            EXPECT_EQ(row(*l.shot, k), row(*l.shot, int(l.rows.size())))
                << l.what << " empty " << k;
        EXPECT_NE(row(*l.shot, int(l.rows.size())), row(all, 0))
            << l.what << " no row past the last";
    }
    // The board's own filter fields took each choice: game, then proposer, time and skill.
    const int fieldY[4] = {168, 200, 232, 264};
    const testscript::Screenshot* changed[4] = {&game, &proposer, &time, &skill};
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(area(*changed[i], 23, fieldY[i], 130, 13), area(all, 23, fieldY[i], 130, 13))
            << "field " << i;
}

// The line of the service's log that holds the text, or empty.
std::string lineWith(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return "";
    const size_t begin = log.rfind('\n', at) + 1, end = log.find('\n', at);
    return log.substr(begin, end - begin);
}

TEST_F(BoardSearch, AProposalMadeOnTheBoardIsListedThereAndFoundByAnotherPlayer) {
    clientrun::put(dir + "/search-players.txt", kPlayers);
    clientrun::put(dir + "/search-tables.txt",
                   "proposal player=CYRIL; game=Chess; number=2; minskill=1; maxskill=9; "
                   "start=NOW; status=P; online=Y; vornakelcompliant=A\n");
    Service service(dir, {"--players=" + dir + "/search-players.txt",
                          "--tables=" + dir + "/search-tables.txt", "--trace-nick=ALF"});
    ASSERT_NE(service.port(), 0) << service.log();
    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_TRUE(bob.connected);
    ASSERT_EQ(bob.logOn("BOB", 20), "");

    // ALF proposes Chess to BOB for skill 3 to 7, now; once told the proposal is on the
    // board he waits until BOB has looked, then leaves.
    const std::string script =
        kToTheBoard + "wait 5\npng before.png\n" + kNewProposal + await("NewProposal") +
        kGameArrow + await("NewGame::populate") + kChess + kDialogOk + await("~NewGame") +
        kProposerArrow + await("NewProposer") + kPlayerField + "type BOB\n" + kDialogOk +
        await("~NewProposer") + kSkillArrow + await("NewSkill") + kSkill3To7 + kDialogOk +
        await("~NewSkill") + "wait 5\npng form.png\n" + kCreate + got("Acreate[") +
        await("DispError") + got("Aclose[0,0][1,") + "wait 5\npng created.png\n" + kContinue +
        await("~DispError") + "wait 5\npng board.png\n" + "await 45 found.txt looked\n" + kQuit +
        await("~Board") + await("NickName") + "wait 5\nexit 0\n";
    const pid_t alf = start(script, env(service));
    ASSERT_GT(alf, 0);

    // ALF, the second to connect, creates it; BOB searches the board as it first opens.
    const bool created = bool(service.waitFor("2 record Pcreate proposal", 45000));
    std::vector<proposal> found;
    const std::string browsed = created ? bob.browse("registry/proposal", "BOB,NOW,1,10,*,*,*", 269,
                                                     proposal_unpack, found, 20)
                                        : "";
    clientrun::put(dir + "/found.txt", "looked\n");
    EXPECT_EQ(finish(alf), 0) << errors;
    ASSERT_TRUE(created) << "waited 45 s for ALF's proposal\n" << service.log();
    ASSERT_EQ(browsed, "");

    // The record as the service received it, and as BOB finds it beside CYRIL's.
    const std::string record = lineWith(service.log(), "2 record Pcreate proposal");
    for (const char* field : {"player='ALF'", "game='Chess'", "club=''", "opponent='BOB'",
                              "minskill=3", "maxskill=7", "start='NOW'"})
        EXPECT_NE(record.find(field), std::string::npos) << field << " in " << record;
    ASSERT_EQ(found.size(), 2u);
    EXPECT_STREQ(found[0].player, "CYRIL");
    const proposal& p = found[1];
    EXPECT_STREQ(p.player, "ALF");
    EXPECT_STREQ(p.game, "Chess");
    EXPECT_STREQ(p.opponent, "BOB");
    EXPECT_EQ(p.minskill, 3);
    EXPECT_EQ(p.maxskill, 7);
    EXPECT_STREQ(p.start, "NOW");
    EXPECT_EQ(p.online, 'Y') << "ALF is signed on";
    EXPECT_NE(p.id, found[0].id);

    // The board searched again: the new proposal stands under CYRIL's. The form showed the
    // choices in its fields, over the board's, and the notice stood over the board.
    const testscript::Screenshot before = shot("before.png"), form = shot("form.png"),
                                 notice = shot("created.png"), board = shot("board.png");
    EXPECT_EQ(row(board, 0), row(before, 0));
    EXPECT_NE(row(board, 1), row(before, 1)) << "a second row";
    EXPECT_EQ(row(board, 2), row(before, 1)) << "and no third";
    // The on-line column: a Y on his own row as on CYRIL's.
    using clientrun::kTextLine;
    EXPECT_EQ(area(board, 305, 200 + kTextLine, 11, kTextLine),
              area(board, 305, 200, 11, kTextLine))
        << "ALF's own row on line";
    EXPECT_NE(area(board, 305, 200 + kTextLine, 11, kTextLine),
              area(board, 305, 200 + 2 * kTextLine, 11, kTextLine))
        << "a letter, not the empty line below";
    const int fieldY[4] = {168, 200, 232, 264};
    for (int i : {0, 1, 3})
        EXPECT_NE(area(form, 23, fieldY[i], 130, 13), area(before, 23, fieldY[i], 130, 13))
            << "field " << i;
    EXPECT_EQ(area(form, 23, 232, 130, 13), area(before, 23, 232, 130, 13)) << "NOW in both";
    EXPECT_NE(area(notice, 110, 180, 440, 120), area(board, 110, 180, 440, 120)) << "the notice";
}

} // namespace

} // namespace boardsearch
