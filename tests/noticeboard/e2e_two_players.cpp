// Two players negotiate a game on the noticeboard and play it, end to end. ALF is the real
// client program, headless under a script, dialling the test service program through the
// emulated modem and terminal server; BOB is a second connection to the same service made in
// this test. ALF's script waits for what his screens were sent by reading his own trace
// (api.log, switched on by the service for him); BOB waits on his socket. Every wait on either
// side has its own limit and says what it waited for.
#include "board_script.h"
#include "second_connection.h"
#include "tests/screens/client_run.h"

#include <sys/syscall.h>

#include <filesystem>
#include <set>

// This file's own names, kept apart from those of the other files of its test program.
namespace twoplayers {

namespace {
using boardscript::got;
using clientrun::ClientRun;
using clientrun::Service;

// ALF has a call-back number, so leaving the board goes through the call-back dialog.
const char* const kPlayers = "ALF,ALFPASS,callback=5550199\n"
                             "BOB,BOBPW,cv=Chess most evenings after eight\n";

// Eight proposals of other players: more than the board's lists show at once. Chess, as the
// service lists it, is a game that has the line while it runs.
const char* const kTables =
    "rgame name=Chess; shortname=Chess; vornakelcompliant=N\n"
    "proposal player=CYRIL; game=Draughts; number=2; minskill=1; maxskill=9; "
    "start=21/12/99 19:30:00; status=P; online=Y; vornakelcompliant=A\n"
    "proposal player=DORA; game=Chess; number=2; minskill=2; maxskill=8; "
    "start=22/12/99 20:00:00; status=P; online=N; vornakelcompliant=A\n"
    "proposal player=EDDIE; game=Chess; number=2; minskill=3; maxskill=10; "
    "start=23/12/99 18:00:00; status=P; online=Y; vornakelcompliant=I\n"
    "proposal player=FAY; game=Draughts; number=2; minskill=1; maxskill=5; "
    "start=24/12/99 10:15:00; status=P; online=Y; vornakelcompliant=M\n"
    "proposal player=GUS; game=Chess; number=2; minskill=4; maxskill=7; "
    "start=27/12/99 21:00:00; status=P; online=N; vornakelcompliant=N\n"
    "proposal player=HAL; game=Draughts; number=2; minskill=2; maxskill=6; "
    "start=28/12/99 17:45:00; status=P; online=Y; vornakelcompliant=A\n"
    "proposal player=IVY; game=Chess; number=2; minskill=5; maxskill=10; "
    "start=29/12/99 12:00:00; status=P; online=Y; vornakelcompliant=A\n"
    "proposal player=JO; game=Chess; number=2; minskill=1; maxskill=10; "
    "start=30/12/99 09:30:00; status=P; online=Y; vornakelcompliant=I\n";

// From the nickname screen through the welcome page and its board link to the board; from
// the board's end back to the nickname screen, where the run ends.
const char* const kToTheBoard = "wait 3\npng start.png\nclick 353 368\nawait 60 api.log Welcome\n"
                                "await 60 api.log displaypage\npng welcome.png\nclick 160 198\n"
                                "await 30 api.log FollowLink: 'vornakel:board' left to the screen\n"
                                "await 30 api.log ~Welcome\nawait 30 api.log Board\n";
const char* const kAfterTheBoard = "await 30 api.log ~Board\nawait 30 api.log NickName\n"
                                   "wait 10\npng nickname.png\nexit 0\n";

// The pixels of a rectangle of a picture, row by row.
std::vector<uint32_t> region(const testscript::Screenshot& s, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) out.push_back(s.px(i, j));
    return out;
}

// The colours inside a rectangle of a picture.
std::set<uint32_t> colours(const testscript::Screenshot& s, int x, int y, int w, int h) {
    std::set<uint32_t> out;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) out.insert(s.px(i, j));
    return out;
}

class TwoPlayers : public ClientRun {
  protected:
    // The client's exit code once it has ended, else -1 (and nothing waited for).
    int endedWith() {
        if (m_code >= 0 || m_pid < 0) return m_code;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return -1;
        m_pid = -1;
        m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        errors = clientrun::slurp(dir + "/client.err");
        return m_code;
    }
    // Waits for the client's end at most the seconds, on the process itself.
    bool endsWithin(int seconds) {
        if (endedWith() >= 0) return true;
        const int fd = int(::syscall(SYS_pidfd_open, m_pid, 0));
        if (fd < 0) return false;
        pollfd ended{fd, POLLIN, 0};
        const bool done = ::poll(&ended, 1, seconds * 1000) == 1;
        ::close(fd);
        return done && endedWith() >= 0;
    }
    // The service with this run's players and tables, in files named for the run, tracing ALF,
    // and any more options.
    Service serve(const std::string& name, const std::string& players, const std::string& tables,
                  std::vector<std::string> more = {}) {
        clientrun::put(dir + "/" + name + "-players.txt", players);
        clientrun::put(dir + "/" + name + "-tables.txt", tables);
        more.insert(more.begin(),
                    {"--players=" + dir + "/" + name + "-players.txt",
                     "--tables=" + dir + "/" + name + "-tables.txt", "--trace-nick=ALF"});
        return Service(dir, more);
    }
    // Locks the second player into a room; what he is answered.
    static std::string lockIn(e2e::SecondConnection& who, int32_t room, const char* what) {
        RegPacket lockin = e2e::packet(Plockin);
        lockin.u.id = room;
        who.send(lockin);
        return who.next(what, 20);
    }
    // The proposer accepts ALF's offer; what he is answered.
    static std::string acceptAlf(e2e::SecondConnection& who, int32_t room) {
        RegPacket accept = e2e::packet(Paccept);
        accept.u.choice.pid = room;
        std::strcpy(accept.u.choice.nick, "ALF");
        who.send(accept);
        return who.until("Raccept", 20);
    }
    // Starts the client under the script; the second player's waits end once it has ended.
    bool startBeside(e2e::SecondConnection& bob, const std::string& script,
                     const Service& service) {
        m_pid = start(script, env(service));
        bob.setStop([this] {
            int code = endedWith();
            return code < 0 ? std::string() : "the client ended with " + std::to_string(code);
        });
        return m_pid > 0;
    }
    void TearDown() override {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            (void)waitpid(m_pid, &status, 0);
        }
        ClientRun::TearDown();
    }

    pid_t m_pid = -1;
    int m_code = -1;
};

// The proposal BOB puts on the board, with the one parameter of its game.
proposal bobsProposal() {
    proposal p{};
    std::strcpy(p.player, "BOB");
    std::strcpy(p.game, "Chess");
    p.number = 2;
    p.minskill = 1;
    p.maxskill = 10;
    std::strcpy(p.start, "31/12/99 20:00:00");
    p.status = 'P';
    p.online = 'Y';
    return p;
}

} // namespace

TEST_F(TwoPlayers, AGameIsNegotiatedOnTheBoardAndPlayedAndTheBoardComesBack) {
    Service service = serve("two", kPlayers, kTables);
    ASSERT_NE(service.port(), 0) << service.log();

    // ALF's game: the stand-in game in its own directory, with the port, the speed and the
    // parameter text on its command line.
    std::filesystem::create_directories(dir + "/games/chess");
    std::filesystem::copy_file(VK_BINARY_DIR "/peers/vk_testgame", dir + "/games/chess/play");
    std::string ini = clientrun::slurp("vornakel.ini");
    const std::string games = "[games]\n";
    ASSERT_NE(ini.find(games), std::string::npos);
    ini.replace(ini.find(games), games.size(), games + "  Chess=games\\chess,play -p%P -s%S\n");
    clientrun::put("vornakel.ini", ini);

    // BOB signs on, proposes a game of kind 'N' (the service's word) with its parameter and
    // waits in its room.
    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_TRUE(bob.connected);
    ASSERT_EQ(bob.logOn("BOB", 20), "");
    ASSERT_EQ(bob.create(Pcreate, "proposal", bobsProposal(), proposal_pack, 20), "Rcreate");
    proposal created{};
    ASSERT_GT(proposal_unpack(bob.last.u.obj.data, &created, bob.last.u.obj.size), 0);
    EXPECT_EQ(created.vornakelcompliant, 'N');
    const int32_t id = created.id;
    const std::string pid = std::to_string(id);
    ::parameter colour{};
    colour.proposal = id;
    std::strcpy(colour.name, "Colour");
    std::strcpy(colour.value, "black");
    ASSERT_EQ(bob.create(Pcreate, "parameter", colour, parameter_pack, 20), "Rcreate");
    ASSERT_EQ(lockIn(bob, id, "his own lock-in"), "Rlockin " + pid);

    // ALF's side. "got K" awaits the delivery of an answer K to his screens.
    const std::string script =
        std::string(kToTheBoard) + got("Aclose[0,0][1,") + "wait 5\npng board.png\n" +
        // Down three lines to BOB's proposal, the last; his CV, then into his room.
        "click 186 301\nclick 186 301\nclick 186 301\nwait 5\npng scrolled.png\n" +
        "click 400 271\nclick 476 310\n" + got("Afind[") + "wait 5\npng cv.png\n" +
        "click 357 293\nwait 5\nclick 240 271\nclick 258 310\n" + got("Alockin[") +
        got("Aclose[0,0][9,") + "wait 5\n" +
        // A word each way, then the offer, which BOB accepts.
        "type hello bob\nkey Enter\n" + got("Amessage[0,0][BOB,hi alf]") +
        "wait 5\npng chat.png\nclick 296 346\n" + got("Aaccept[0,0][" + pid + ",ALF]") +
        "await 30 api.log DispError\nwait 10\npng accepted.png\nclick 334 269\n" +
        "await 30 api.log ~DispError\nwait 10\n" +
        // Ready (typed once the click has put the field in focus): BOB starts, the game runs,
        // and the room comes back once both are back.
        "click 350 132\nwait 20\ntype ready\nkey Enter\n" + got("Aplay[", 60) +
        got("Aendplay[", 60) + "wait 10\npng back.png\n" +
        // Back to the board, and away through the call-back dialog with a window of time.
        "click 351 427\n" + got("Alockout[") + got("Aclose[0,0][1,") + "wait 5\n" +
        "png board2.png\nclick 587 63\nawait 30 api.log CallBack\nwait 10\n" +
        "click 248 253\nclick 471 253\nwait 10\npng callback.png\nclick 444 311\n" +
        got("Acreate[0,0][callback,") + kAfterTheBoard;
    ASSERT_TRUE(startBeside(bob, script, service));

    // ALF comes into the room and says hello; BOB answers.
    ASSERT_EQ(bob.until("Larrived", 120), "Larrived ALF") << errors;
    ASSERT_EQ(bob.until("Lmessage", 30), "Lmessage ALF hello bob") << errors;
    RegPacket talk = e2e::packet(Pmessage);
    std::strcpy(talk.u.msg.text, "hi alf");
    bob.send(talk);

    // ALF offers; BOB sets the colour and accepts him.
    ASSERT_EQ(bob.until("Roffer", 30), "Roffer " + pid + " ALF") << errors;
    RegPacket set = e2e::packet(Psetparam);
    set.u.param.pid = id;
    std::strcpy(set.u.param.name, "Colour");
    std::strcpy(set.u.param.value, "white");
    bob.send(set);
    ASSERT_EQ(bob.until("Lsetparam", 20), "Lsetparam Colour=white");
    ASSERT_EQ(acceptAlf(bob, id), "Raccept " + pid + " ALF");

    // ALF says he is ready; BOB starts the match and both play it.
    ASSERT_EQ(bob.until("Lmessage", 60), "Lmessage ALF ready") << errors;
    RegPacket start = e2e::packet(Pstart);
    start.u.match.offer = id;
    bob.send(start);
    ASSERT_EQ(bob.until("Lstart", 20), "Lstart " + pid);
    const int32_t match = bob.last.u.match.matchid;
    bob.write(Cplay(id, match, 'N'));
    ASSERT_EQ(bob.until("Pnowplay", 20), "Pnowplay");
    bob.raw(std::vector<uint8_t>(1024, 0x57));
    ASSERT_EQ(bob.until("Lendplay", 60), "Lendplay") << errors;

    // ALF goes back to the board: he leaves the room.
    ASSERT_EQ(bob.until("Lleft", 60), "Lleft ALF Locked out") << errors;

    // ALF leaves the noticeboard through the call-back dialog and ends the program.
    ASSERT_TRUE(endsWithin(60)) << "waited 60 s for the client to end";
    ASSERT_EQ(endedWith(), 0) << errors;

    // What ALF saw. The board with the fixture's first six proposals, then scrolled to BOB's.
    const testscript::Screenshot board = shot("board.png"), scrolled = shot("scrolled.png"),
                                 cv = shot("cv.png"), chat = shot("chat.png"),
                                 back = shot("back.png"), again = shot("board2.png"),
                                 callback = shot("callback.png");
    const int listX = 188, listY = 200, listW = 115, listH = 83;
    EXPECT_GE(colours(board, listX, listY, listW, listH).size(), 2u) << "rows of text";
    EXPECT_NE(region(board, 318, 265, 181, 13), region(scrolled, 318, 265, 181, 13))
        << "the last line shown is another proposal's";
    EXPECT_NE(cv.rgb, scrolled.rgb) << "the CV panel is up";
    EXPECT_GE(colours(cv, 271, 216, 234, 47).size(), 2u) << "BOB's CV";
    EXPECT_GE(colours(chat, 332, 152, 285, 59).size(), 2u) << "the chat lines";
    // After the game: not the dark screen but the room again, with the colour BOB chose.
    EXPECT_GT(colours(back, 0, 0, 640, 480).size(), 3u) << "the display is set up again";
    EXPECT_EQ(region(back, 23, 168, 130, 110), region(chat, 23, 168, 130, 110))
        << "the proposal's fields as before the game";
    EXPECT_GE(colours(back, 275, 235, 97, 13).size(), 2u) << "the colour's value";
    // The board is whole again: the room is gone from it. BOB accepted him in the room, so
    // its accepted lamp is lit now; the received lamp, for offers on his own, is dark still.
    const int lampX = 76, receivedY = 85, acceptedY = 98, lampSide = 8;
    EXPECT_EQ(region(again, lampX, receivedY, lampSide, lampSide),
              region(board, lampX, receivedY, lampSide, lampSide));
    EXPECT_NE(region(again, lampX, acceptedY, lampSide, lampSide),
              region(board, lampX, acceptedY, lampSide, lampSide));
    EXPECT_EQ(colours(again, 0, 0, 640, acceptedY), colours(board, 0, 0, 640, acceptedY));
    EXPECT_EQ(colours(again, 0, acceptedY, lampX, lampSide),
              colours(board, 0, acceptedY, lampX, lampSide));
    EXPECT_EQ(colours(again, lampX + lampSide, acceptedY, 640 - lampX - lampSide, lampSide),
              colours(board, lampX + lampSide, acceptedY, 640 - lampX - lampSide, lampSide));
    EXPECT_EQ(colours(again, 0, acceptedY + lampSide, 640, 150 - acceptedY - lampSide),
              colours(board, 0, acceptedY + lampSide, 640, 150 - acceptedY - lampSide));
    EXPECT_EQ(colours(again, listX, listY, listW, listH),
              colours(board, listX, listY, listW, listH));
    EXPECT_NE(callback.rgb, again.rgb) << "the call-back dialog";
    // The board was reached by the welcome page's link, and its end brought the nickname
    // screen back (left of where the cursor was last put).
    const testscript::Screenshot first = shot("start.png"), welcome = shot("welcome.png"),
                                 nickname = shot("nickname.png");
    EXPECT_GE(colours(welcome, 102, 190, 130, 14).size(), 2u) << "the board link";
    EXPECT_GE(colours(first, 250, 190, 190, 200).size(), 3u) << "the nickname screen";
    EXPECT_EQ(region(nickname, 250, 190, 190, 200), region(first, 250, 190, 190, 200));
    // ALF, the second to connect, gave his window for the call-back and hung up.
    EXPECT_TRUE(service.waitFor("2 record Pcreate callback id=0 player='ALF'", 2000))
        << service.log();
    EXPECT_TRUE(service.waitFor("2 got Cdisconnect\n", 2000)) << service.log();

    // The game ran in its directory with the expanded arguments and had the line.
    EXPECT_EQ(clientrun::slurp(dir + "/games/chess/game.out"),
              "dir=" + std::filesystem::canonical(dir + "/games/chess").string() +
                  "\narg=play\narg=-p1\narg=-s19200\narg=white \nline=COM1\n");
}

// BOB accepts ALF's offer, and then withdraws his proposal, while ALF reads BOB's CV in BOB's
// room, over a line that holds every byte a while. Each notice comes over the panel, and its
// Continue leaves the panel whole with the room grey beneath it, though the room has been
// closed under it meanwhile; the panel's ok brings the room back with the buttons it keeps
// drawn up as before the panel, and those it no longer offers grey.
TEST_F(TwoPlayers, NoticesOverTheCvPanelLeaveThePanelWholeAndTheRoomComesBackWithIt) {
    Service service = serve("cv", "ALF,ALFPASS\nBOB,BOBPW,cv=Chess most evenings after eight\n", "",
                            {"--delay=100"});
    ASSERT_NE(service.port(), 0) << service.log();

    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_TRUE(bob.connected);
    ASSERT_EQ(bob.logOn("BOB", 20), "");
    proposal mine = bobsProposal();
    mine.vornakelcompliant = 'I';
    ASSERT_EQ(bob.create(Pcreate, "proposal", mine, proposal_pack, 20), "Rcreate");
    proposal created{};
    ASSERT_GT(proposal_unpack(bob.last.u.obj.data, &created, bob.last.u.obj.size), 0);
    const int32_t id = created.id;
    const std::string pid = std::to_string(id);
    ASSERT_EQ(lockIn(bob, id, "his own lock-in"), "Rlockin " + pid);

    // The pointer out of the way of the pictures, and time for what the click started.
    const std::string aside = "wait 10\nmove 620 472\nwait 10\n";
    // Into BOB's room from the board's only row; the offer; BOB's line, then his CV.
    const std::string script =
        std::string(kToTheBoard) + got("Aclose[0,0][1,") + "click 240 205\nclick 258 310\n" +
        got("Alockin[") + got("Aclose[0,0][9,") + "wait 5\nclick 296 346\n" + got("Aoffer[") +
        "click 420 240\n" + aside + "png room.png\nclick 407 346\n" + got("Afind[") + aside +
        "png cv.png\n" +
        // The notice of BOB's accept and its Continue.
        "await 60 api.log DispError\n" + aside + "png accepted.png\nclick 334 269\n" +
        "await 30 api.log ~DispError\n" + aside + "png after.png\n" +
        // The notice of his cancel, once the room is closed and the board has searched again
        // behind it; its Continue, then the panel's ok.
        "await 60 api.log DispError\n" + got("Alockout[") + got("Aclose[0,0][1,") + aside +
        "png cancelled.png\nclick 334 269\nawait 30 api.log ~DispError\n" + aside +
        "png after2.png\nclick 357 293\nawait 30 api.log ~PlayerCV\n" + aside + "png back.png\n" +
        // Back to the board, asking nothing of the closed room, and away: with no call-back
        // number quit leaves at once.
        "click 351 427\nawait 30 api.log ~Candidate\nwait 10\nclick 587 63\n" + kAfterTheBoard;
    ASSERT_TRUE(startBeside(bob, script, service));

    ASSERT_EQ(bob.until("Larrived", 120), "Larrived ALF") << errors;
    ASSERT_EQ(bob.until("Roffer", 30), "Roffer " + pid + " ALF") << errors;
    // BOB accepts once ALF's panel has his CV, and withdraws once ALF has read the accept.
    const std::string trace = dir + "/api.log";
    auto traced = [&](const char* first, const char* then, const char* what) {
        return clientrun::waitOnFile(trace, 60000,
                                     [&] {
                                         const std::string t = clientrun::slurp(trace);
                                         const size_t at = t.find(first);
                                         return (at != std::string::npos &&
                                                 t.find(then, at) != std::string::npos) ||
                                                endedWith() >= 0;
                                     }) &&
                       endedWith() < 0
                   ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "waited for " << what << "\n"
                                                   << errors;
    };
    ASSERT_TRUE(traced("PlayerCV()", "\nAfind[", "ALF's CV panel"));
    ASSERT_EQ(acceptAlf(bob, id), "Raccept " + pid + " ALF");
    ASSERT_TRUE(traced("Your offer to play has been accepted", "~DispError\n", "the Continue"));
    RegPacket cancel = e2e::packet(Pcancel);
    cancel.u.id = id;
    bob.send(cancel);
    EXPECT_EQ(bob.until("Lcancel", 60).rfind("Lcancel", 0), 0u) << errors;
    ASSERT_TRUE(endsWithin(90)) << "waited 90 s for the client to end";
    ASSERT_EQ(endedWith(), 0) << errors;
    EXPECT_NE(clientrun::slurp(trace).find("This game has been cancelled by the proposer"),
              std::string::npos);

    const testscript::Screenshot room = shot("room.png"), cv = shot("cv.png"),
                                 accepted = shot("accepted.png"), after = shot("after.png"),
                                 cancelled = shot("cancelled.png"), after2 = shot("after2.png"),
                                 back = shot("back.png");
    // The panel's picture, title, nickname, CV and ok.
    const int px = 187, py = 152, pw = 330, ph = 160;
    EXPECT_NE(region(cv, px, py, pw, ph), region(room, px, py, pw, ph)) << "the panel is up";
    EXPECT_GE(colours(cv, 271, 216, 234, 47).size(), 2u) << "BOB's CV";
    for (const auto* notice : {&accepted, &cancelled})
        EXPECT_NE(region(*notice, 110, 180, 420, 100), region(cv, 110, 180, 420, 100))
            << (notice == &accepted ? "the accept" : "the cancel");
    for (const auto* gone : {&after, &after2})
        EXPECT_TRUE(region(*gone, px, py, pw, ph) == region(cv, px, py, pw, ph))
            << "the panel as it was, nothing of the room over it, after the "
            << (gone == &after ? "accept" : "cancel");
    // The room's arrows, the CV and noticeboard buttons drawn up as before the panel; the
    // challenge it no longer offers stays grey.
    struct Area {
        const char* what;
        int x, y, w, h;
    } const drawnUp[] = {{"parameters up", 177, 207, 23, 23}, {"parameters down", 177, 323, 23, 23},
                         {"players up", 380, 233, 23, 23},    {"players down", 380, 297, 23, 23},
                         {"player CV", 358, 335, 99, 22},     {"noticeboard", 302, 416, 99, 22}};
    for (const Area& a : drawnUp) {
        EXPECT_TRUE(region(back, a.x, a.y, a.w, a.h) == region(room, a.x, a.y, a.w, a.h)) << a.what;
        EXPECT_FALSE(region(after2, a.x, a.y, a.w, a.h) == region(room, a.x, a.y, a.w, a.h))
            << a.what << " grey while the panel is up";
    }
    EXPECT_TRUE(region(back, 247, 335, 99, 22) == region(after2, 247, 335, 99, 22))
        << "the challenge grey";
}

// ALF's own proposal, with its one parameter and eight values for it: more than the choice
// panel shows at once.
const char* const kOwnTables =
    "proposal id=5; player=ALF; game=Chess; number=2; minskill=1; maxskill=10; start=NOW; "
    "status=P; online=Y; vornakelcompliant=A\n"
    "parameter proposal=5; name=Colour; value=black\n"
    "parameter proposal=0; name=Colour; value=white\n"
    "parameter proposal=0; name=Colour; value=black\n"
    "parameter proposal=0; name=Colour; value=red\n"
    "parameter proposal=0; name=Colour; value=green\n"
    "parameter proposal=0; name=Colour; value=blue\n"
    "parameter proposal=0; name=Colour; value=amber\n"
    "parameter proposal=0; name=Colour; value=grey\n"
    "parameter proposal=0; name=Colour; value=violet\n";

TEST_F(TwoPlayers, TheProposerChoosesAParameterValueBeyondThoseShownAndTheRoomHearsIt) {
    Service service = serve("own", "ALF,ALFPASS\nBOB,BOBPW\n", kOwnTables);
    ASSERT_NE(service.port(), 0) << service.log();

    // BOB looks on in ALF's room before ALF comes in.
    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_TRUE(bob.connected);
    ASSERT_EQ(bob.logOn("BOB", 20), "");
    ASSERT_EQ(lockIn(bob, 5, "his lock-in"), "Rlockin 5");

    // Into his room from the board's only row; the parameter, then the choice panel, whose
    // list shows six of the eight values: two lines down, the last one, ok.
    const std::string script =
        std::string(kToTheBoard) + got("Aclose[0,0][1,") + "click 240 205\nclick 258 310\n" +
        got("Alockin[") + got("Aclose[0,0][9,") + "wait 5\npng room.png\n" +
        "click 220 241\nclick 407 374\nawait 30 api.log ParamBox\n" + got("Aclose[0,0][10,") +
        "wait 5\npng values.png\nclick 335 332\nwait 5\nclick 335 332\nwait 40\npng down.png\n" +
        "click 390 329\nwait 5\nclick 268 297\nawait 30 api.log ~ParamBox\n" + got("Aupdate[") +
        got("Asetparam[0,0][Colour,violet]") + "wait 5\npng set.png\n" +
        // Back to the board and away: with no call-back number quit leaves at once.
        "click 351 427\n" + got("Alockout[") + got("Aclose[0,0][1,") +
        "click 587 63\nawait 30 api.log ~Board\nawait 30 api.log NickName\nwait 5\nexit 0\n";
    ASSERT_TRUE(startBeside(bob, script, service));

    ASSERT_EQ(bob.until("Larrived", 120), "Larrived ALF") << errors;
    ASSERT_EQ(bob.until("Lsetparam", 120), "Lsetparam Colour=violet") << errors;
    ASSERT_EQ(bob.until("Lleft", 60), "Lleft ALF Locked out") << errors;
    ASSERT_TRUE(endsWithin(60)) << "waited 60 s for the client to end";
    ASSERT_EQ(endedWith(), 0) << errors;

    // The service had the update from ALF, the second to connect, for his proposal.
    EXPECT_TRUE(service.waitFor("2 record Pupdate parameter id=0 proposal=5 name='Colour' "
                                "value='violet'",
                                2000))
        << service.log();
    EXPECT_NE(service.log().find("2 record Popen registry/parameter/game filter='Chess,Colour'"),
              std::string::npos)
        << service.log();

    // The panel's list moved down two lines; the room's value changed to the chosen one.
    const testscript::Screenshot room = shot("room.png"), values = shot("values.png"),
                                 down = shot("down.png"), set = shot("set.png");
    EXPECT_GE(colours(values, 352, 258, 80, 81).size(), 2u) << "the values";
    EXPECT_NE(region(down, 352, 258, 80, 81), region(values, 352, 258, 80, 81));
    EXPECT_NE(region(set, 275, 235, 97, 13), region(room, 275, 235, 97, 13)) << "the value";
}

// A room the service closes while a player is in it: the proposer withdraws his proposal, the
// service cancels the room and locks everyone out. Whoever ALF is, he is told why, and the way
// back to the board asks the service for nothing and leaves the board taking clicks at once:
// quit must end it well inside the 30 seconds a lost answer would keep it busy.
struct ClosedRoom {
    const char* what;
    const char* tables;
    int32_t room;
    bool alfProposes; // else BOB does, and cancels
    const char* told; // the error screen's text as the trace prints the request
};

class RoomClosed : public TwoPlayers, public ::testing::WithParamInterface<ClosedRoom> {};

TEST_P(RoomClosed, IsLeftAtOnceAndEveryoneInItIsTold) {
    const ClosedRoom& c = GetParam();
    Service service = serve("closed", "ALF,ALFPASS\nBOB,BOBPW\n", c.tables);
    ASSERT_NE(service.port(), 0) << service.log();

    e2e::SecondConnection bob(uint16_t(service.port()));
    ASSERT_TRUE(bob.connected);
    ASSERT_EQ(bob.logOn("BOB", 20), "");
    ASSERT_EQ(lockIn(bob, c.room, "his lock-in"), "Rlockin " + std::to_string(c.room));

    // Into the room from the board's only row. The proposer presses withdraw once the room is
    // filled; a candidate waits for BOB's cancel, which may come before. The notice, its continue,
    // the noticeboard button, then quit.
    const std::string script =
        std::string(kToTheBoard) + got("Aclose[0,0][1,") + "wait 5\npng board.png\n" +
        "click 240 205\nclick 258 310\n" + got("Alockin[") +
        (c.alfProposes ? got("Aclose[0,0][9,") + "wait 5\nclick 88 298\n" + got("Aupdate[")
                       : std::string()) +
        // The board searches again behind the closed room; a click while the link waits on
        // that search's frames would be taken by the wait's idle routine, so Continue comes
        // once the search has ended.
        "await 60 api.log DispError\nawait 30 api.log Alockout[\n" + got("Aclose[0,0][1,") +
        "wait 10\npng told.png\n" +
        "click 334 269\nawait 30 api.log ~DispError\nwait 5\nclick 351 427\n" +
        "await 30 api.log ~Candidate\nwait 5\npng back.png\nclick 587 63\n" +
        "await 10 api.log ~Board\nawait 30 api.log NickName\nwait 5\nexit 0\n";
    ASSERT_TRUE(startBeside(bob, script, service));

    ASSERT_EQ(bob.until("Larrived", 120), "Larrived ALF") << errors;
    if (!c.alfProposes) {
        RegPacket cancel = e2e::packet(Pcancel);
        cancel.u.id = c.room;
        bob.send(cancel);
    }
    EXPECT_EQ(bob.until("Lcancel", 60).rfind("Lcancel", 0), 0u) << errors;
    EXPECT_EQ(bob.until("Rlockout", 20).rfind("Rlockout", 0), 0u) << errors;
    ASSERT_TRUE(endsWithin(60)) << "waited 60 s for the client to end";
    ASSERT_EQ(endedWith(), 0) << errors;

    // ALF, the second to connect, never asked to leave a room the service had closed.
    EXPECT_TRUE(service.waitFor(std::string(c.alfProposes ? "2" : "1") + " packet Pcancel", 2000))
        << service.log();
    EXPECT_EQ(service.log().find("2 packet Plockout"), std::string::npos) << service.log();
    // A withdrawn proposal is gone from the service; one whose room was only cancelled is
    // kept as it was.
    bob.setStop(nullptr);
    proposal key{};
    key.id = c.room;
    std::string found = bob.create(Pfind, "proposal", key, proposal_pack, 20);
    if (c.alfProposes) {
        if (found.rfind("Rerror", 0) != 0) found = bob.until("Rerror", 20);
        EXPECT_EQ(found, "Rerror Record not found") << "a withdrawn proposal is gone";
    } else {
        if (found != "Rfind") found = bob.until("Rfind", 20);
        ASSERT_EQ(found, "Rfind");
    }
    proposal kept{};
    if (!c.alfProposes) {
        ASSERT_GT(proposal_unpack(bob.last.u.obj.data, &kept, bob.last.u.obj.size), 0);
        EXPECT_STREQ(kept.player, "BOB");
        EXPECT_STREQ(kept.game, "Chess");
        EXPECT_EQ(kept.number, 2);
        EXPECT_EQ(kept.minskill, 1);
        EXPECT_EQ(kept.maxskill, 10);
        EXPECT_STREQ(kept.start, "NOW");
        EXPECT_EQ(kept.status, 'P');
    }

    const std::string trace = clientrun::slurp("api.log");
    EXPECT_NE(trace.find(std::string("][") + c.told + ","), std::string::npos) << c.what;
    EXPECT_EQ(trace.find("operation timed out"), std::string::npos);

    // He saw the notice over the room, then the whole board again.
    const testscript::Screenshot board = shot("board.png"), told = shot("told.png"),
                                 back = shot("back.png");
    EXPECT_GE(colours(told, 137, 237, 397, 11).size(), 2u) << "the notice's text";
    EXPECT_NE(region(told, 110, 180, 420, 100), region(back, 110, 180, 420, 100));
    EXPECT_EQ(colours(back, 0, 0, 640, 150), colours(board, 0, 0, 640, 150)) << "no room left";
}

INSTANTIATE_TEST_SUITE_P(
    ByWhoWithdraws, RoomClosed,
    ::testing::Values(
        ClosedRoom{"ALF withdraws his own proposal",
                   "proposal id=5; player=ALF; game=Chess; number=2; minskill=1; maxskill=10; "
                   "start=NOW; status=P; online=Y; vornakelcompliant=A\n",
                   5, true, "Game has been cancelled by you"},
        ClosedRoom{"BOB withdraws the proposal ALF is looking at",
                   "proposal id=6; player=BOB; game=Chess; number=2; minskill=1; maxskill=10; "
                   "start=NOW; status=P; online=Y; vornakelcompliant=I\n",
                   6, false, "This game has been cancelled by the proposer"}),
    [](const ::testing::TestParamInfo<ClosedRoom>& info) {
        return info.param.alfProposes ? std::string("ByTheProposer")
                                      : std::string("ByTheCandidatesProposer");
    });

} // namespace twoplayers
