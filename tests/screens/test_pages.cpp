// The page screens: the about, help and news pages, the welcome page with its clocks, lamps and
// board link, the transfer dialog, and the downloads the news and welcome pages write.
#include "tests/screens/screen_fixture.h"

#include "base/Block.h"
#include "config/SafeFile.h"
#include "config/fileops.h"
#include "html/Html.h"
#include "html/chunks.h"
#include "html/document.h"
#include "html/page.h"
#include "html/renderer.h"
#include "platform/clock.h"
#include "screens/About.h"
#include "screens/DispError.h"
#include "screens/Download.h"
#include "screens/Help.h"
#include "screens/News.h"
#include "screens/PageButtons.h"
#include "screens/Transfer.h"
#include "screens/Welcome.h"
#include "service/chunk_hook.h"
#include "ui/Button.h"
#include "ui/Field.h"
#include "ui/Frame.h"
#include "ui/Panel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace {
using screentest::Got;
using screentest::put;
using screentest::slurp;
namespace fs = std::filesystem;

constexpr std::time_t kNow = 3'000'000;

class Pages : public screentest::ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        chunk_cache_clear();
        static bool renderer = false;
        if (!renderer) {
            renderer = true;
            ASSERT_EQ(init_page_renderer(displaySet->normal_font, displaySet->high_font,
                                         displaySet->hotfont),
                      nullptr);
        }
        // Requests for pages queue on "U", where the test answers them.
        vkState.connected = 1;
        pc_clock_manual(kNow);
        param->loginClock = int32_t(kNow);
        param->serviceClock = int32_t(kNow);
        fileOps = fileOpsDefault;
        // A program's line starts with no file on it.
        downloadLineReset();
        std::error_code ignored;
        for (const char* f : {"UPGRADE.EXE", "UPGRADE.dnl", "UPGRADE.old", "EMPTY.TXT", "BIG.BIN"})
            fs::remove(f, ignored);
    }
    void TearDown() override {
        screens.clear();
        drain();
        fileOps = fileOpsDefault;
        vkState.connected = 0;
        lineLost = 0;
        boardAddress = Address();
        chunk_cache_clear();
        pc_clock_system();
        ScreenTest::TearDown();
    }
    template <class S> S* make() {
        auto* s = new S(owner->self());
        screens.emplace_back(s);
        drain();
        return s;
    }
    template <class S> S* makeOver(Process* screen, Address at) {
        auto* s = new S(at);
        screens.emplace_back(s);
        drain();
        (void)screen;
        return s;
    }
    void close(Process* screen) {
        for (auto it = screens.begin(); it != screens.end(); ++it)
            if (it->get() == screen) {
                screens.erase(it);
                break;
            }
        drain();
    }
    // Answers the page request waiting on "U" with text.
    void servePage(const std::string& text) {
        int32_t number = -1;
        while (vkU->ready() > 0) {
            std::unique_ptr<Message> m(vkU->read());
            if (auto* r = message_cast<UrequestChunk>(m.get())) number = r->number;
        }
        ASSERT_GE(number, 0) << "a page was asked for";
        ASSERT_EQ(
            chunk_hook(number, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())),
            0);
        ASSERT_EQ(chunk_hook(number, nullptr, 0), 0);
        drain();
    }
    // A piece of a file as the client API hands it out: to the newest screen on "A".
    void piece(const char* name, const std::string& data) {
        vkA->write(AloadFile(String(name), Block(data.data(), int32_t(data.size())),
                             int32_t(data.size())));
        pump(vkA);
        drain();
    }
    void submitted() {
        vkA->write(AsubmitForm());
        pump(vkA);
        drain();
    }
    // An Mtime as the controller sends it: to the newest screen on "L".
    void tick(int seconds = 3) {
        pc_clock_advance(seconds);
        localBus->write(Mtime());
        drain();
    }
    // The owner's error display requests, as "text|kind".
    std::vector<std::string> told() const {
        std::vector<std::string> out;
        for (const Got& g : owner->got) {
            if (g.kind != kind::Mdisperror) continue;
            const std::string inner = g.body.substr(1, g.body.size() - 2);
            const size_t last = inner.rfind(',');
            const size_t middle = inner.rfind(',', last - 1);
            out.push_back(inner.substr(0, middle) + "|" + inner.substr(last + 1));
        }
        return out;
    }
    static unsigned mode(const char* name) {
        struct stat st {};
        return stat(name, &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
    }
    std::vector<std::unique_ptr<Process>> screens;
};

// ---- Names ----

TEST(DownloadName, OnlyABareDosNameThatIsNoDeviceAndNoneOfTheClientsOwn) {
    struct Row {
        const char* name;
        bool taken;
        const char* why;
    } rows[] = {
        {"UPGRADE.EXE", true, "the upgrade"},
        {"upgrade.exe", true, "lower case"},
        {"A", true, "one letter, no extension"},
        {"my_file-1.zip", false, "nine before the dot"},
        {"my_fil-1.zip", true, "eight, '_' and '-'"},
        {"ABCDEFGH.IJK", true, "eight and three"},
        {"ABCDEFGHI", false, "nine"},
        {"A.ABCD", false, "four after the dot"},
        {"A.", true, "a dot and nothing after"},
        {".HTM", false, "nothing before the dot"},
        {"A..B", false, "two dots"},
        {"A.B.C", false, "two extensions"},
        {"", false, "empty"},
        {"../UP.EXE", false, "a path upwards"},
        {"DIR/UP.EXE", false, "a folder"},
        {"/tmp/x", false, "absolute"},
        {"DIR\\UP.EXE", false, "a DOS folder"},
        {"C:UP.EXE", false, "a drive"},
        {"UP EXE", false, "a blank"},
        {"CON", false, "a device"},
        {"con.txt", false, "a device with an extension is still the device"},
        {"NUL", false, "a device"},
        {"COM1", false, "a port"},
        {"com4.dat", false, "a port"},
        {"COM5", true, "no such port"},
        {"LPT3", false, "a printer"},
        {"LPT4", true, "no such printer"},
        {"PRN", false, "a device"},
        {"AUX", false, "a device"},
        {"CONFIG", true, "begins like a device"},
        {"vornakel.ini", false, "the settings"},
        {"VORNAKEL.INI", false, "in capitals"},
        {"users.ini", false, "the passwords"},
        {"game.dat", false, "the games"},
        {"modem.dat", false, "the modems"},
        {"vornakel.res", false, "the pictures"},
        {"vornakel.pal", false, "the palette"},
        {"client", false, "the program"},
        {"CLIENT.EXE", false, "the program"},
        {"users.old", false, "the old setup's backup of the passwords"},
        {"vornakel.old", false, "the old setup's backup of the settings"},
        {"vornakel.bak", false, "the settings' backup"},
        {"users.tmp", false, "the players' temporary copy"},
        {"api.log", false, "the trace"},
        {"API.ERR", false, "the low layers' trace"},
        {"api.old", false, "the trace's backup"},
        {"users.bak", false, "the passwords' backup"},
        {"USERS.DNL", false, "a download's temporary copy of the passwords"},
        {"client.old", false, "the program's old version"},
        {"setup.tmp", false, "a copy of the settings program"},
        {"api.txt", true, "another extension on the trace's stem is a file of its own"},
        {"vornakel.zip", true, "and so on the settings' stem"},
        {"game.zip", true, "a game's archive"},
        {"modem.txt", true, "notes on the modems"},
        {"client.zip", true, "the client packed"},
        {"users", true, "the players' stem alone"},
        {"setup", false, "the settings program"},
        {"SETUP.EXE", false, "the settings program"},
        {"game.bak", false, "the games' backup"},
        {"modem.old", false, "the modems' backup"},
        {"help", false, "the help pages' folder, there or not"},
        {"HELP", false, "in capitals"},
        {"help.txt", true, "a file beside the folder"},
        {"regia.img", false, "a picture the client would load"},
        {"other.pal", false, "a palette"},
        {"new.res", false, "a resource file"},
        {"$$000001.htm", false, "a cached page"},
        {"-rf", false, "reads as an option"},
        {"-", false, "reads as an option"},
        {"a-b", true, "a hyphen inside"},
        {"vornakel", true, "the stem of the settings, no file of the client's"},
        {"vornake", true, "a shorter stem"},
        // DOS takes a name that ends in its only '.' for the name before it: "HELP." is HELP.
        {"help.", false, "the help pages' folder"},
        {"HELP.", false, "the help pages' folder, in capitals"},
        {"client.", false, "the program"},
        {"SETUP.", false, "the settings program"},
        {"vornakel.", true, "vornakel, no file of the client's"},
        {"users.", true, "users, the players' stem alone"},
        {"notes.", true, "an ordinary name"},
        {"notes.txt", true, "an ordinary name"},
        {"CON.", false, "a device"},
        {"vornakel.ini.", false, "two dots: no DOS name, not cut to the settings"},
        {"help..", false, "two dots"},
        {"help ", false, "a blank, which DOS would pad the name with"},
        {"vornakel.inix", false, "four after the dot: not cut to the settings"},
        {"vornakelx.ini", false, "nine before the dot: not cut to the settings"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(downloadNameRefused(r.name) == nullptr, r.taken) << r.name << ": " << r.why;
}

// The programs the games run are the client's too, wherever [games] puts them: a game kept
// in the client's own folder ("Chess=.,chess.exe" or "Chess=,chess.exe") would otherwise
// have its program replaced.
TEST_F(Pages, ADownloadNeverTakesTheNameOfAProgramTheClientRuns) {
    for (const char* path :
         {".\\chess.exe", "\\bridge.exe", "games\\go\\go.exe %A", "c:\\draughts\\  DRAUGHTS -f",
          ".\\.\\ludo\\ludo.exe", "cards.\\patience. %A"})
        (void)param->games.append(new GameEntry("G", path));
    struct Row {
        const char* name;
        bool taken;
        const char* why;
    } rows[] = {
        {"chess.exe", false, "a game in the client's folder, 'Chess=.,chess.exe'"},
        {"CHESS.EXE", false, "in capitals"},
        {"bridge.exe", false, "a game with no folder, 'Bridge=,bridge.exe'"},
        {"go.exe", false, "a game in a folder of its own: the name is refused all the same"},
        {"draughts", false, "the first word after the blanks, without an extension"},
        {"chess.old", false, "the program's old version beside it"},
        {"chess.dnl", false, "its temporary copy"},
        {"chess.zip", true, "another extension is a file of its own"},
        {"chess", true, "the stem alone is not the program"},
        {"games", false, "a game's folder"},
        {"ludo", false, "the folder of 'Ludo=.\\.\\ludo,ludo.exe', not made yet"},
        {"LUDO", false, "in capitals"},
        {"ludo.txt", true, "a file beside that folder"},
        {"c", true, "the drive of a game elsewhere"},
        {"A", true, "a name no game uses"},
        // A name that ends in its only '.', on either side, is the name before it for DOS.
        {"games.", false, "a game's folder"},
        {"LUDO.", false, "a game's folder, not made yet"},
        {"draughts.", false, "a program without an extension"},
        {"chess.", true, "chess, the stem alone"},
        {"cards", false, "the folder of 'cards.\\patience.'"},
        {"patience", false, "the program of 'cards.\\patience.'"},
        {"patience.old", false, "that program's old version"},
        {"patience.zip", true, "another extension is a file of its own"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(downloadNameRefused(r.name) == nullptr, r.taken) << r.name << ": " << r.why;
}

// ---- Downloads ----

// The welcome page's texts carry the reason; the news page says only that it failed, except
// for what it refuses before writing anything.
TEST_F(Pages, AWholeDownloadTakesTheTargetsPlaceWithItsModeAndIsCounted) {
    put("UPGRADE.EXE", "old version");
    Welcome* w = make<Welcome>();
    submitted();
    ASSERT_NE(w->download().transfer(), nullptr) << "the dialog opens on the submission";
    Transfer* t = w->download().transfer();
    EXPECT_STREQ(t->note()->GetText(), "Transfer In Progress");
    piece("UPGRADE.EXE", "new ");
    piece("UPGRADE.EXE", "version");
    EXPECT_EQ(t->bytes(), 11);
    EXPECT_EQ(std::string(t->note()->GetText()).substr(0, 25), "Transfer In Progress (11)");
    EXPECT_EQ(slurp("UPGRADE.EXE"), "old version") << "untouched until the end";
    piece("UPGRADE.EXE", "");
    EXPECT_EQ(w->download().transfer(), nullptr) << "the dialog goes at the end";
    EXPECT_EQ(told(), std::vector<std::string>{"Download complete|0"});
    EXPECT_EQ(slurp("UPGRADE.EXE"), "new version");
    EXPECT_EQ(mode("UPGRADE.EXE"), 0644u);
    EXPECT_FALSE(fs::exists("UPGRADE.dnl"));
    EXPECT_NE(log().find("Bytes Transferred 11\n"), std::string::npos);
}

// A download is a new file like any other the player's programs make: the umask decides
// who else may read it.
TEST_F(Pages, ADownloadHasTheBitsTheUmaskGivesANewFile) {
    struct Row {
        unsigned umask, mode;
        const char* why;
    } rows[] = {
        {022, 0644, "the usual mask"},
        {077, 0600, "a player who keeps his files to himself"},
        {002, 0664, "a group that shares"},
    };
    const mode_t before = umask(022);
    (void)make<Welcome>();
    for (const Row& r : rows) {
        owner->got.clear();
        put("UPGRADE.EXE", "old version");
        chmod("UPGRADE.EXE", 0640);
        umask(r.umask);
        submitted();
        piece("UPGRADE.EXE", "new");
        piece("UPGRADE.EXE", "");
        EXPECT_EQ(told(), std::vector<std::string>{"Download complete|0"}) << r.why;
        EXPECT_EQ(mode("UPGRADE.EXE"), r.mode) << r.why;
    }
    umask(before);
}

TEST_F(Pages, AnEmptyFileIsACompleteEmptyDownload) {
    Welcome* w = make<Welcome>();
    submitted();
    piece("EMPTY.TXT", "");
    EXPECT_EQ(w->download().transfer(), nullptr);
    EXPECT_EQ(told(), std::vector<std::string>{"Download complete|0"});
    ASSERT_TRUE(fs::exists("EMPTY.TXT"));
    EXPECT_EQ(fs::file_size("EMPTY.TXT"), 0u);
}

// The stand-in write refuses any piece that begins with '!'.
size_t refuseBang(const void* data, size_t size, size_t count, FILE* file) {
    if (count > 0 && static_cast<const char*>(data)[0] == '!') return 0;
    return fileOpsDefault.write(data, size, count, file);
}

TEST_F(Pages, APieceThatCannotBeWrittenFailsTheWholeFile) {
    struct Row {
        const char* why;
        std::vector<std::string> pieces;
    } rows[] = {
        {"the first piece (nothing counted yet)", {"!a", "b", "c"}},
        {"a middle piece", {"a", "!b", "c"}},
        {"the last piece", {"a", "b", "!c"}},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        put("UPGRADE.EXE", "old version");
        fileOps.write = refuseBang;
        Welcome* w = make<Welcome>();
        submitted();
        for (const std::string& p : r.pieces) piece("UPGRADE.EXE", p);
        piece("UPGRADE.EXE", "");
        EXPECT_EQ(told(),
                  std::vector<std::string>{"Download failed: Error writing temporary file|1"})
            << r.why;
        EXPECT_EQ(slurp("UPGRADE.EXE"), "old version") << r.why << ": no file with a hole";
        EXPECT_FALSE(fs::exists("UPGRADE.dnl")) << r.why;
        EXPECT_EQ(w->download().transfer(), nullptr) << r.why;
        close(w);
        fileOps = fileOpsDefault;
    }
}

TEST_F(Pages, ARefusedNameOrAFileTooLargeEndsTheDownloadAtOnce) {
    Welcome* w = make<Welcome>();
    // The name is refused before anything is written; the rest of that file is let go.
    submitted();
    piece("../vornakel.ini", "[comms]");
    EXPECT_EQ(told(), std::vector<std::string>{"Download failed: Bad file name|1"});
    EXPECT_EQ(w->download().transfer(), nullptr) << "the dialog closes";
    piece("../vornakel.ini", "more");
    piece("../vornakel.ini", "");
    EXPECT_EQ(told().size(), 1u) << "told once";
    EXPECT_EQ(slurp("vornakel.ini"), screentest::kIni);
    EXPECT_FALSE(fs::exists("../vornakel.dnl"));

    // Exactly the bound is taken; one byte more fails and leaves nothing.
    owner->got.clear();
    // Handed straight to the page in pieces of a megabyte: the queue of "A" takes only
    // pieces of the size the service sends.
    const std::string part(1 << 20, 'x');
    const int parts = int(kMaxDownload / int64_t(part.size()));
    auto direct = [w](const std::string& data) {
        AloadFile m(String("BIG.BIN"), Block(data.data(), int32_t(data.size())),
                    int32_t(data.size()));
        w->service(&m);
    };
    for (int i = 0; i < parts; ++i) direct(part);
    direct("");
    drain();
    EXPECT_EQ(told(), std::vector<std::string>{"Download complete|0"});
    EXPECT_EQ(fs::file_size("BIG.BIN"), uint64_t(kMaxDownload));
    ASSERT_TRUE(fs::remove("BIG.BIN"));
    owner->got.clear();
    for (int i = 0; i < parts; ++i) direct(part);
    direct("y");
    drain();
    EXPECT_EQ(told(), std::vector<std::string>{"Download failed: File too large|1"});
    EXPECT_FALSE(fs::exists("BIG.dnl")) << "the copy is gone";
    direct("");
    drain();
    EXPECT_FALSE(fs::exists("BIG.BIN"));
    EXPECT_EQ(told().size(), 1u);

    // The next download starts afresh.
    owner->got.clear();
    submitted();
    piece("UPGRADE.EXE", "ok");
    piece("UPGRADE.EXE", "");
    EXPECT_EQ(told(), std::vector<std::string>{"Download complete|0"});
}

// A file given up on is told once. What is still on its way of it comes ahead of the next
// file the player asks for, and is thrown away up to its end, uncounted: it is neither told
// again nor taken for the new file's start.
TEST_F(Pages, TheRestOfAFileGivenUpOnIsDroppedAlsoAfterTheNextSubmission) {
    fs::create_directory("help");
    struct Row {
        const char* name;
        int silentSeconds; // after its first piece; 0: none
        const char* told;
        const char* why;
    } rows[] = {
        {"help", 0, "Download failed: File name is one of the client's folders", "a folder"},
        {"../up.txt", 0, "Download failed: Bad file name", "a path"},
        {"OLD.TXT", 61, "Download failed: No data for 60 seconds", "a minute without data"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        owner->got.clear();
        const size_t logged = log().size();
        std::error_code ignored;
        fs::remove("NEW.TXT", ignored);
        Welcome* w = make<Welcome>();
        submitted();
        piece(r.name, "first");
        if (r.silentSeconds) tick(r.silentSeconds);
        EXPECT_EQ(told(), std::vector<std::string>{std::string(r.told) + "|1"});
        // The player reads it, presses Continue and asks for another file before the rest of
        // the first has come.
        submitted();
        ASSERT_NE(w->download().transfer(), nullptr);
        piece(r.name, "second");
        piece(r.name, "third");
        piece(r.name, "");
        EXPECT_EQ(w->download().transfer()->bytes(), 0) << "none of it is the new file's";
        piece("NEW.TXT", "new");
        piece("NEW.TXT", "");
        EXPECT_EQ(told(),
                  (std::vector<std::string>{std::string(r.told) + "|1", "Download complete|0"}));
        EXPECT_EQ(slurp("NEW.TXT"), "new");
        const std::string lines = log().substr(logged);
        size_t refusals = 0;
        for (size_t at = lines.find("Download refused"); at != std::string::npos;
             at = lines.find("Download refused", at + 1))
            ++refusals;
        EXPECT_EQ(refusals, r.silentSeconds ? 0u : 1u) << lines;
        close(w);
    }
    fs::remove_all("help");
    fs::remove("NEW.TXT");
    fs::remove("OLD.TXT");
}

// One file's pieces reach whichever screen is up as they come: the page that asked, the
// board after it (which hands them down to the top of its chain of owners), a news page
// opened later. What the first page refused, failed or gave up is let go on the others up to
// its end piece, never told again and never saved; only a first piece starts a file.
TEST_F(Pages, WhatOnePageLetGoIsDroppedOnTheNextUpToItsEnd) {
    fs::create_directory("help");
    enum class First { Welcome, News };
    enum class Ends { Refused, TimedOut, Left, Under }; // how the first page lets the file go
    struct Row {
        const char* why;
        First first;
        Ends ends;
        const char* name;
        int under;        // pieces that pass under the board
        const char* told; // what the first page told, or none
    } rows[] = {
        {"refused on the welcome page, the rest on the news page", First::Welcome, Ends::Refused,
         "help", 0, "Download failed: File name is one of the client's folders|1"},
        {"refused, some of it under the board", First::Welcome, Ends::Refused, "help", 1,
         "Download failed: File name is one of the client's folders|1"},
        {"timed out on the welcome page", First::Welcome, Ends::TimedOut, "OLD.TXT", 0,
         "Download failed: No data for 60 seconds|1"},
        {"timed out, some of it under the board", First::Welcome, Ends::TimedOut, "OLD.TXT", 1,
         "Download failed: No data for 60 seconds|1"},
        {"the welcome page left during the file", First::Welcome, Ends::Left, "OLD.TXT", 1,
         nullptr},
        {"timed out on a news page, the rest on the next one", First::News, Ends::TimedOut,
         "OLD.TXT", 0, "Download failed: No data for 60 seconds|1"},
        {"the news page left during the file", First::News, Ends::Left, "OLD.TXT", 0, nullptr},
        {"a file begun under the board", First::News, Ends::Under, "LATE.TXT", 1, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        downloadLineReset();
        owner->got.clear();
        const size_t logged = log().size();
        if (r.ends != Ends::Under) {
            Process* page =
                r.first == First::Welcome ? static_cast<Process*>(make<Welcome>()) : make<News>();
            submitted();
            piece(r.name, "first\n");
            if (r.ends == Ends::TimedOut) tick(61);
            EXPECT_EQ(told(),
                      r.told ? std::vector<std::string>{r.told} : std::vector<std::string>{});
            close(page);
        }
        // The board took these and handed them on, as the top controller does.
        for (int i = 0; i < r.under; ++i) {
            const std::string data = "under the board\n";
            downloadPassedBy(AloadFile(String(r.name), Block(data.data(), int32_t(data.size())),
                                       int32_t(data.size())));
        }
        owner->got.clear();
        News* news = make<News>();
        piece(r.name, "the middle, from mid-line\n");
        piece(r.name, "the last line\n");
        piece(r.name, "");
        EXPECT_TRUE(told().empty()) << "the news page asked for nothing";
        EXPECT_FALSE(fs::exists(r.name) && fs::is_regular_file(r.name)) << "nothing saved";
        const std::string lines = log().substr(logged);
        EXPECT_EQ(lines.find("Download refused"),
                  r.ends == Ends::Refused ? lines.rfind("Download refused") : std::string::npos)
            << "at most once\n"
            << lines;
        EXPECT_NE(lines.find(std::string("Download let go: ") + r.name), std::string::npos);

        // Once its end has passed, a file of the same name is a new one, and comes whole.
        const std::string again = r.ends == Ends::Refused ? "AGAIN.TXT" : r.name;
        submitted();
        piece(again.c_str(), "whole\n");
        piece(again.c_str(), "");
        EXPECT_EQ(told(), std::vector<std::string>{"Download complete|0"});
        EXPECT_EQ(slurp(again), "whole\n");
        close(news);
        fs::remove(again);
    }
    fs::remove_all("help");
}

// A first piece that reached the board sets its file going: the rest of it, and its end, are
// let go there too, and the end frees the name for the next file.
TEST_F(Pages, AFileThatGoesWholeUnderTheBoardLeavesTheNextOneAlone) {
    for (const char* data : {"one\n", ""}) {
        downloadPassedBy(AloadFile(String("NOTES.TXT"), Block(data, int32_t(std::strlen(data))),
                                   int32_t(std::strlen(data))));
    }
    EXPECT_NE(log().find("Download let go: NOTES.TXT\n"), std::string::npos);
    Welcome* w = make<Welcome>();
    submitted();
    piece("NOTES.TXT", "two\n");
    EXPECT_EQ(w->download().transfer()->bytes(), 4) << "counted as the new file's";
    piece("NOTES.TXT", "");
    EXPECT_EQ(told(), std::vector<std::string>{"Download complete|0"});
    EXPECT_EQ(slurp("NOTES.TXT"), "two\n");
}

// The client's folders and files as they stand in its folder: none is moved aside, replaced
// or touched by a download of its name, and the player is told why.
TEST_F(Pages, ADownloadNeverReplacesTheClientsOwnFoldersOrFiles) {
    fs::create_directory("help");
    put("help/help.htm", "<p>help</p>");
    fs::create_directory("games");
    fs::create_directory("DOCS");
    put("vornakel.bak", "[comms]\nport=1\n");
    put("api.log", "trace\n");
    (void)param->games.append(new GameEntry("Go", "boards\\go\\go.exe"));
    (void)param->games.append(new GameEntry("Draughts", ".\\draughts\\draughts.exe"));
    struct Row {
        const char* name;
        const char* told;
        const char* why;
    } rows[] = {
        {"help", "File name is one of the client's folders", "the help pages' folder"},
        {"games", "File name is one of the client's folders", "the games' folder, there"},
        {"DOCS", "File name is a folder", "any folder that is there"},
        {"boards", "File name is one of the client's folders", "a game's folder, not there yet"},
        {"draughts", "File name is one of the client's folders",
         "the folder of 'Draughts=.\\draughts,draughts.exe', not there yet"},
        {"vornakel.bak", "File name is one of the client's own", "the settings' backup"},
        {"api.log", "File name is one of the client's own", "the open trace"},
        {"users.old", "File name is one of the client's own", "the passwords' old backup"},
        {"-x", "File name begins with '-'", "reads as an option"},
        // DOS takes a name that ends in its only '.' for the name before it.
        {"help.", "File name is one of the client's folders", "HELP. is the help pages' folder"},
        {"HELP.", "File name is one of the client's folders", "in capitals"},
        {"games.", "File name is one of the client's folders", "the games' folder"},
        {"boards.", "File name is one of the client's folders", "a game's folder, not there yet"},
        {"DOCS.", "File name is a folder", "a folder that is there"},
        {"vornakel.bak.", "Bad file name", "two dots: no DOS name"},
    };
    Welcome* w = make<Welcome>();
    for (const Row& r : rows) {
        owner->got.clear();
        submitted();
        piece(r.name, "!!");
        piece(r.name, "");
        EXPECT_EQ(told(),
                  std::vector<std::string>{std::string("Download failed: ") + r.told + "|1"})
            << r.name << ": " << r.why;
        EXPECT_EQ(w->download().transfer(), nullptr) << r.name;
        const std::string stem = std::string(r.name).substr(0, std::string(r.name).find('.'));
        for (const char* sibling : {".dnl", ".old"}) {
            if (stem + sibling != r.name) {
                EXPECT_FALSE(fs::exists(stem + sibling)) << r.name;
            }
        }
    }
    EXPECT_TRUE(fs::is_directory("help"));
    EXPECT_EQ(slurp("help/help.htm"), "<p>help</p>");
    EXPECT_TRUE(fs::is_directory("games"));
    EXPECT_TRUE(fs::is_directory("DOCS"));
    EXPECT_FALSE(fs::exists("boards"));
    EXPECT_FALSE(fs::exists("draughts"));
    EXPECT_EQ(slurp("vornakel.bak"), "[comms]\nport=1\n");
    EXPECT_EQ(slurp("api.log"), "trace\n");
    EXPECT_FALSE(fs::exists("users.old"));
    EXPECT_FALSE(fs::exists("-x"));
    for (const char* dotted : {"help.", "HELP.", "games.", "boards.", "DOCS.", "vornakel.bak."})
        EXPECT_FALSE(fs::exists(dotted)) << dotted;
    for (const char* made : {"help", "games", "DOCS", "vornakel.bak", "api.log"})
        fs::remove_all(made);
}

TEST_F(Pages, TheTransferDialogGivesUpOnAnErrorALostLineOrAMinuteWithoutData) {
    struct Row {
        const char* why;
        int seconds; // of ticks after the first piece
        int lost;
        const char* error; // an error answer on "A", or none
        const char* told;
    } rows[] = {
        {"an error answer", 0, 0, "connection hung up", "Download failed: connection hung up|1"},
        {"the line lost", 3, 1, nullptr,
         "Download failed: Connection to Vornakel lost - try again|1"},
        {"a minute without a piece", 60, 0, nullptr, "Download failed: No data for 60 seconds|1"},
        {"57 seconds are not yet a minute", 57, 0, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        lineLost = 0;
        Welcome* w = make<Welcome>();
        submitted();
        piece("UPGRADE.EXE", "part");
        lineLost = r.lost;
        for (int s = 0; s < r.seconds; s += 3) tick();
        if (r.error) {
            vkA->write(Merror(String(r.error)));
            pump(vkA);
            drain();
        }
        if (r.told) {
            EXPECT_EQ(told(), std::vector<std::string>{r.told}) << r.why;
            EXPECT_EQ(w->download().transfer(), nullptr) << r.why << ": the dialog is down";
            EXPECT_FALSE(fs::exists("UPGRADE.dnl")) << r.why;
            // What still comes of that file is let go.
            piece("UPGRADE.EXE", "rest");
            piece("UPGRADE.EXE", "");
            EXPECT_EQ(told().size(), 1u) << r.why;
            EXPECT_FALSE(fs::exists("UPGRADE.EXE")) << r.why;
        } else {
            EXPECT_TRUE(told().empty()) << r.why;
            EXPECT_NE(w->download().transfer(), nullptr) << r.why;
        }
        close(w);
    }
}

// The transfer dialog goes by the clock between the ticks that reach it, however many or few
// they are; a piece starts its minute again, and it tells the owner once.
TEST_F(Pages, TheTransferDialogsMinuteIsTheClocksNotACountOfTicks) {
    constexpr int kPiece = 0; // a piece comes instead of a tick
    struct Row {
        const char* why;
        std::vector<int> steps; // seconds the clock moves before each tick, or kPiece
        int told;               // "No data" errors the owner got
    } rows[] = {
        {"one tick a minute late", {60}, 1},
        {"59 ticks of a second each", std::vector<int>(59, 1), 0},
        {"half a minute, twice", {30, 30}, 1},
        {"half a minute and 29 seconds", {30, 29}, 0},
        {"a piece starts the minute again", {30, kPiece, 30}, 0},
        {"a minute after that piece", {30, kPiece, 30, 30}, 1},
        {"told once", {60, 60, 60}, 1},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        auto* t = new Transfer(owner->self());
        screens.emplace_back(t);
        drain();
        for (int s : r.steps) {
            if (s == kPiece)
                piece("UPGRADE.EXE", "part");
            else
                tick(s);
        }
        int told = 0;
        for (const Got& g : owner->got) told += g.kind == kind::Merror;
        EXPECT_EQ(told, r.told) << r.why;
        EXPECT_EQ(owner->count(kind::Mtime),
                  int(r.steps.size()) - int(std::count(r.steps.begin(), r.steps.end(), kPiece)))
            << r.why << ": the clocks below go on";
        close(t);
    }
}

// What each page and the transfer dialog write as they go, with what they still hold up; the
// owner is restored after everything it held has gone, once for each grey it had.
TEST_F(Pages, EachPageGoesInItsOwnOrder) {
    struct Row {
        const char* what;
        Process* (*open)(Address);
        bool errorUp;     // an error answer has opened the page's own error screen
        bool downloading; // a download is under way
        const char* gone; // the log from the moment it is deleted
    } rows[] = {
        {"about", openAbout, false, false, "~About\n1\n2\n3\n4\n5\n6\n7\nAbout::Stop()\n8\n9\n"},
        {"about with its error screen up", openAbout, true, false,
         "~About\n1\n2\n3\n~DispError\nDispError::stop()\n4\n5\n6\n7\nAbout::Stop()\n8\n9\n"},
        {"help", openHelp, false, false, "~Help\nHelp::stop()\n"},
        {"help with its error screen up", openHelp, true, false,
         "~Help\n~DispError\nDispError::stop()\nHelp::stop()\n"},
        {"news", openNews, false, false, "~News\nNews::stop()\n"},
        {"news during a download", openNews, false, true,
         "~News\n~Transfer\nTransfer::stop()\nNews::stop()\n"},
        {"transfer", [](Address o) -> Process* { return new Transfer(o); }, false, false,
         "~Transfer\nTransfer::stop()\n"},
    };
    for (const Row& r : rows) {
        Process* screen = r.open(owner->self());
        screens.emplace_back(screen);
        drain();
        if (r.errorUp) {
            Merror e{String("oops")};
            screen->service(&e);
            drain();
        }
        if (r.downloading) {
            submitted();
            piece("UPGRADE.EXE", "half");
        }
        owner->got.clear();
        const size_t before = log().size();
        close(screen);
        EXPECT_EQ(log().substr(before), r.gone) << r.what;
        // An error screen's grey was passed on to the owner, and so is given back with the page.
        const bool passed = r.errorUp && r.open != openNews;
        EXPECT_EQ(owner->kinds(), std::vector<uint16_t>(passed ? 2 : 1, kind::Mrestore)) << r.what;
    }
}

TEST_F(Pages, ThePagesGoingTakeTheirDialogAndTemporaryCopyWithThem) {
    for (bool news : {false, true}) {
        // Each on a line of its own: the rest of the first page's file would be let go.
        downloadLineReset();
        Process* page = news ? static_cast<Process*>(make<News>()) : make<Welcome>();
        submitted();
        piece("UPGRADE.EXE", "half");
        ASSERT_TRUE(fs::exists("UPGRADE.dnl"));
        const size_t before = log().size();
        close(page);
        EXPECT_FALSE(fs::exists("UPGRADE.dnl")) << news;
        EXPECT_FALSE(fs::exists("UPGRADE.EXE")) << news;
        EXPECT_NE(log().find("~Transfer", before), std::string::npos) << news;
    }
}

TEST_F(Pages, TheNewsPageSaysOnlyThatADownloadFailed) {
    News* n = make<News>();
    submitted();
    piece("UPGRADE.EXE", "whole");
    piece("UPGRADE.EXE", "");
    fileOps.write = refuseBang;
    submitted();
    piece("UPGRADE.EXE", "!");
    piece("UPGRADE.EXE", "");
    submitted();
    piece("CON", "x");
    EXPECT_EQ(told(), (std::vector<std::string>{"Download complete|0", "Download failed|1",
                                                "Download failed: File name is a device|1"}));
    EXPECT_EQ(slurp("UPGRADE.EXE"), "whole");
    EXPECT_EQ(n->download().transfer(), nullptr);
    EXPECT_NE(log().find("News:AloadFile\n"), std::string::npos);
}

// ---- The welcome page ----

TEST_F(Pages, WelcomeClocksAndLamps) {
    param->loginClock = int32_t(kNow - 2 * 3600 - 5 * 60 - 3); // 2h 5m before now
    param->serviceClock = param->loginClock + 3600;            // the service an hour ahead
    Welcome* w = make<Welcome>();
    EXPECT_EQ(w->receivedLamp()->GetState(), 0) << "lit until the first tick";
    EXPECT_EQ(w->acceptedLamp()->GetState(), 0);
    tick();
    auto shown = [](const std::string& text, Field* f) { return text.substr(0, f->Capacity()); };
    EXPECT_EQ(w->connectTime()->GetText(), shown("      2h    5m", w->connectTime()));
    const std::time_t t = pc_time() + 3600;
    std::tm local{};
    (void)localtime_r(&t, &local);
    char expect[32];
    std::strftime(expect, sizeof expect, " %b %e %H:%M", &local);
    EXPECT_EQ(w->serverTime()->GetText(), shown(expect, w->serverTime()));
    EXPECT_EQ(param->serviceYear, local.tm_year);
    EXPECT_EQ(param->serviceMonth, local.tm_mon);
    EXPECT_EQ(param->serviceDay, local.tm_mday);
    EXPECT_EQ(param->serviceSecond, local.tm_sec);
    EXPECT_EQ(w->receivedLamp()->GetState(), 1) << "dark after the first tick";
    EXPECT_EQ(w->acceptedLamp()->GetState(), 1);
    tick();
    EXPECT_EQ(w->receivedLamp()->GetState(), 1) << "and stays dark";
}

TEST_F(Pages, WelcomeShowsTheServicesPageAndLeavesOnceByCloseOrLostLine) {
    Welcome* w = make<Welcome>();
    servePage("<H1>Hello</H1>");
    ASSERT_GE(w->viewer()->top, 0);
    EXPECT_STREQ(w->viewer()->history[w->viewer()->top]->address, "http:///v14c.htm");
    click(w, w->pageButtons().all[kClose]);
    drain();
    EXPECT_EQ(owner->count(kind::Mwelcome_continue), 1);
    lineLost = 1;
    tick();
    EXPECT_EQ(owner->count(kind::Mwelcome_continue), 1) << "the visit is ended once";

    owner->got.clear();
    Welcome* second = make<Welcome>();
    tick();
    EXPECT_EQ(owner->count(kind::Mwelcome_continue), 1) << "the lost line, without a click";
    (void)second;
}

TEST_F(Pages, TheBoardLinkTakesThePlayerToTheBoardWhereverItIsALink) {
    // The welcome page opens the board in its place; the news page asked for from the board's
    // bar closes to the board beneath it; asked for from a screen over the board, or shown as
    // the help, it would leave the player where he was, so the words are no link there.
    enum Page { kWelcome, kNews, kHelp };
    struct Row {
        const char* why;
        Page page;
        bool boardBeneath; // the owner is the board screen
        uint16_t told;     // what the click sends the owner; 0 for nothing
    } rows[] = {
        {"the welcome page", kWelcome, false, kind::Mwelcome_quit},
        {"the news page over the board", kNews, true, kind::Mnews_leave},
        {"the news page over a screen over the board", kNews, false, 0},
        {"the help page", kHelp, true, 0},
    };
    const char* const text = "<A href=\"vornakel:board\">Board</A>";
    for (const Row& r : rows) {
        chunk_cache_clear();
        owner->got.clear();
        // Some other screen's address stands for the board where the owner is not it.
        boardAddress = r.boardBeneath ? owner->self() : Address(owner->self().value() + 100);
        Process* screen = nullptr;
        Html* viewer = nullptr;
        if (r.page == kWelcome) {
            auto* w = make<Welcome>();
            screen = w;
            servePage(text);
            viewer = w->viewer();
        } else if (r.page == kNews) {
            auto* n = make<News>();
            screen = n;
            servePage(text);
            viewer = n->viewer();
        } else {
            fs::create_directories("help");
            put("help/help.htm", text);
            auto* h = make<Help>();
            screen = h;
            viewer = h->viewer();
        }
        ASSERT_NE(viewer, nullptr) << r.why;
        ASSERT_GE(viewer->top, 0) << r.why;
        const Patch* word = nullptr;
        const Stripe* on = nullptr;
        for (const Stripe* st = viewer->history[viewer->top]->first_stripe; st && !word;
             st = st->next)
            for (const Patch* p = st->first; p && !word; p = p->next)
                if (p->font && p->object &&
                    std::strncmp(static_cast<const char*>(p->object), "Board", 5) == 0)
                    word = p, on = st;
        ASSERT_NE(word, nullptr) << r.why;
        EXPECT_EQ(word->link != nullptr, r.told != 0) << r.why << ": a link or plain text";
        owner->got.clear();
        const Rect area = displaySet->help_frame->GetRect();
        click(screen, Point(int16_t(area.x + word->x + 2), int16_t(area.y + on->top + 2)));
        drain();
        for (uint16_t k : {kind::Mwelcome_quit, kind::Mnews_leave, kind::Mhelp_leave})
            EXPECT_EQ(owner->count(k), k == r.told ? 1 : 0) << r.why << " " << k;
        EXPECT_TRUE(vkU->ready() == 0) << r.why << ": nothing asked of the service";
        close(screen);
    }
    fs::remove_all("help");
}

TEST_F(Pages, AFormTooLongToSendIsShownToThePlayer) {
    const std::string form = "<FORM action=\"files/x\"><INPUT type=submit name=go><SELECT name=s>"
                             "<OPTION selected value=\"" +
                             std::string(9000, 'v') + "\">o</SELECT></FORM>";
    for (const char* what : {"welcome", "news"}) {
        const bool welcome = what[0] == 'w';
        Process* screen = welcome ? static_cast<Process*>(make<Welcome>()) : make<News>();
        servePage(form);
        Html* viewer = welcome ? static_cast<Welcome*>(screen)->viewer()
                               : static_cast<News*>(screen)->viewer();
        ASSERT_GE(viewer->top, 0) << what;
        const Stripe* on = nullptr;
        const Patch* submit = nullptr;
        for (const Stripe* s = viewer->history[viewer->top]->first_stripe; s && !submit;
             s = s->next)
            for (const Patch* p = s->first; p && !submit; p = p->next)
                if (p->element && p->element->object && p->element->object->type &&
                    std::strcmp(p->element->object->type, "submit") == 0)
                    submit = p, on = s;
        ASSERT_NE(submit, nullptr) << what;
        owner->got.clear();
        const Rect area = displaySet->help_frame->GetRect();
        click(screen, Point(int16_t(area.x + submit->x + submit->width / 2),
                            int16_t(area.y + on->top + submit->height / 2)));
        drain();
        EXPECT_EQ(told(), std::vector<std::string>{"The form is too long to send|1"}) << what;
        EXPECT_EQ(vkU->ready(), 0) << what << ": nothing was sent";
        close(screen);
    }
}

TEST_F(Pages, AnErrorWithNoDownloadGoingClimbsToTheOwner) {
    // Neither page with downloads holds an error screen of its own: the error and the error
    // screen's Continue both go on to the owner.
    for (const char* what : {"welcome", "news"}) {
        Process* page = what[0] == 'w' ? static_cast<Process*>(make<Welcome>()) : make<News>();
        owner->got.clear();
        vkA->write(Merror(String("database find failed")));
        pump(vkA);
        drain();
        EXPECT_EQ(owner->first(kind::Merror), "[database find failed]") << what;
        EXPECT_TRUE(told().empty()) << what;
        Mdisperror_continue done;
        page->service(&done);
        drain();
        EXPECT_EQ(owner->count(kind::Mdisperror_continue), 1) << what;
        close(page);
    }
}

// ---- The information pages ----

TEST_F(Pages, InformationPagesShowTheirPageAndSayWhenTheyAreClosed) {
    fs::create_directories("help");
    put("help/help.htm", "<H1>Help</H1>");
    put("help/about.htm", "<H1>About</H1>");
    struct Row {
        const char* what;
        PageScreen* (*open)(Address);
        const char* address;
        uint16_t closed;
        const char* trace;
    } rows[] = {
        {"about", [](Address o) -> PageScreen* { return new About(o); }, "file:///~/help/about.htm",
         kind::Mabout_ok, "About()\n"},
        {"help", [](Address o) -> PageScreen* { return new Help(o); }, "file:///~/help/help.htm",
         kind::Mhelp_leave, "Help\n"},
    };
    for (const Row& r : rows) {
        owner->got.clear();
        PageScreen* page = r.open(owner->self());
        screens.emplace_back(page);
        drain();
        EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mgrey}) << r.what;
        ASSERT_GE(page->viewer()->top, 0) << r.what;
        EXPECT_STREQ(page->viewer()->history[0]->address, r.address) << r.what;
        click(page, page->pageButtons().all[kClose]);
        drain();
        EXPECT_EQ(owner->count(r.closed), 1) << r.what;
        // An error opens the page's own error screen, whose Continue takes it down again.
        Merror e{String("oops")};
        page->service(&e);
        drain();
        EXPECT_EQ(owner->count(kind::Merror), 0) << r.what;
        Mdisperror_continue done;
        page->service(&done);
        close(page);
        EXPECT_EQ(owner->got.back().kind, kind::Mrestore) << r.what;
        EXPECT_NE(log().find(r.trace), std::string::npos) << r.what;
    }
}

// A page deleted while its own error screen is still up leaves the screen as it found it: the
// error screen puts back what it covered before the page puts back what it covered.
TEST_F(Pages, APageGoingWithItsErrorScreenUpLeavesNoTraceOnTheScreen) {
    struct Row {
        const char* what;
        Process* (*open)(Address);
    } rows[] = {{"about", openAbout}, {"help", openHelp}};
    for (const Row& r : rows) {
        const std::vector<int> before = pixels();
        Process* page = r.open(owner->self());
        screens.emplace_back(page);
        drain();
        Merror e{String("oops")};
        page->service(&e);
        drain();
        ASSERT_NE(static_cast<PageScreen*>(page)->dispError(), nullptr) << r.what;
        close(page);
        EXPECT_TRUE(pixels() == before) << r.what;
    }
}

// The screen beneath a help or about page stays grey while the page's own error screen comes
// and goes, and comes back only with the page, whether or not the error was still up.
TEST_F(Pages, TheScreenBeneathAnInformationPageStaysGreyUntilThePageGoes) {
    // An owner that greys as a screen does: a panel with one button, on "L".
    struct Beneath : Panel {
        Beneath() : l(std::make_unique<Channel>(localBus, this)) {
            b.reset(buildButton({"b", {33, 390, 49, 69}, "hlpiup", "hlpidn", "hlpigr"}));
            (void)buttons.append(b.get());
        }
        std::unique_ptr<Channel> l;
        std::unique_ptr<Button> b;
    };
    struct Row {
        const char* what;
        Process* (*open)(Address);
        bool continued; // the error's Continue before the page's close
    } rows[] = {{"about", openAbout, true},
                {"help", openHelp, true},
                {"help closed under its error", openHelp, false}};
    for (const Row& r : rows) {
        Beneath beneath;
        Process* page = r.open(beneath.l->address());
        screens.emplace_back(page);
        drain();
        EXPECT_EQ(beneath.b->GetState(), 2) << r.what;
        Merror e{String("oops")};
        page->service(&e);
        drain();
        if (r.continued) {
            Mdisperror_continue done;
            page->service(&done);
            drain();
            EXPECT_EQ(static_cast<PageScreen*>(page)->dispError(), nullptr) << r.what;
            EXPECT_TRUE(beneath.greyed()) << r.what << ": the page is still up";
            EXPECT_EQ(beneath.b->GetState(), 2) << r.what;
        }
        close(page);
        EXPECT_FALSE(beneath.greyed()) << r.what;
        EXPECT_EQ(beneath.b->GetState(), 0) << r.what;
    }
}

// Every screen with the viewer covers it while dialogs are over it, so that nothing that
// arrives meanwhile paints over them, and brings it back with the last of them.
TEST_F(Pages, AScreensViewerIsCoveredUntilTheLastDialogOverItHasGone) {
    struct Row {
        const char* what;
        std::function<Html*()> open;
        bool page; // a page stands in the viewer, its close button grey while covered
    };
    const Row rows[] = {
        {"welcome",
         [&] {
             Welcome* w = make<Welcome>();
             servePage("<H1>Hello</H1>");
             return w->viewer();
         },
         true},
        {"news",
         [&] {
             News* n = make<News>();
             servePage("<H1>News</H1>");
             return n->viewer();
         },
         true},
        {"help", [&] { return make<Help>()->viewer(); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Html* viewer = r.open();
        ASSERT_NE(viewer, nullptr);
        Process* screen = screens.back().get();
        Mgrey grey;
        Mrestore restore;
        screen->service(&grey);
        screen->service(&grey);
        screen->service(&restore);
        EXPECT_EQ(viewer->covered, 1) << "one dialog still over it";
        if (r.page) {
            EXPECT_EQ(viewer->buttons[kClose]->GetState(), 2);
        }
        screen->service(&restore);
        EXPECT_EQ(viewer->covered, 0);
        if (r.page) {
            EXPECT_EQ(viewer->buttons[kClose]->GetState(), 0);
        }
        close(screen);
    }
}

TEST_F(Pages, AboutShowsTheVersionAndWithoutItsPageOnlyCloses) {
    About* a = make<About>();
    EXPECT_STREQ(a->version()->GetText(), "  V1.4d");
    EXPECT_EQ(a->viewer()->top, -1) << "no help folder here";
    click(a, a->pageButtons().all[kBack]);
    drain();
    EXPECT_EQ(owner->count(kind::Mabout_ok), 0);
    click(a, a->pageButtons().all[kClose]);
    drain();
    EXPECT_EQ(owner->count(kind::Mabout_ok), 1);
}

TEST_F(Pages, TheNewsPageOverTheWelcomePageLeavesItsButtonsAlone) {
    Welcome* w = make<Welcome>();
    servePage("<H1>Hello</H1>");
    News* n = makeOver<News>(w, w->self());
    EXPECT_NE(n->pageButtons().all[kClose], w->pageButtons().all[kClose]);
    servePage("<H1>News</H1>");
    click(n, n->pageButtons().all[kClose]);
    drain();
    // The news page's close climbs through the welcome page to the owner.
    EXPECT_EQ(owner->count(kind::Mnews_leave), 1);
    close(n);
    click(w, w->pageButtons().all[kClose]);
    drain();
    EXPECT_EQ(owner->count(kind::Mwelcome_continue), 1) << "the welcome page's own buttons";
}

} // namespace
