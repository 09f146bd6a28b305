/*
 * Writes small tables into a scratch directory and reads them through DatFile, row by row with
 * next() or by key with find(). Both leave the row they read in the DatFile itself, where count()
 * and at() show it until the next call replaces it. open() comes first and gives 1 on success, 0
 * on refusal. A find() begins at the top of the file and next() carries on from the row it found,
 * so the order of calls decides what is read.
 */
#include "config/DatFile.h"
#include "config/TextStream.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {
// No fields at all gives an empty text, while one empty field gives "<>"; the tests rely on the
// difference to tell the end or a failed find from a blank line.
std::string row(const DatFile& dat) {
    std::string out;
    for (int i = 0; i < dat.count(); ++i) out += "<" + std::string(dat.at(i)->c_str()) + ">";
    return out;
}

// Every row next() gives, as "result:<fields>", until the end.
std::string rows(DatFile& dat) {
    std::string out;
    for (int guard = 0; guard < 50; ++guard) {
        // Called in a statement of its own because row(dat) shows what this call read; within one
        // expression the order of the two would be open.
        int result = dat.next();
        out += (out.empty() ? "" : " | ") + std::to_string(result) + ":" + row(dat);
        if (result == -1) break;
    }
    return out;
}

// Chess stands twice to show which row a search picks, one path holds a comma inside quotes, one
// line is blank, and the last has no newline.
const char* games = "Chess,c:\\games\\chess,chess.exe\n"
                    "Go,\"c:\\go, the game\",go.exe %A\n"
                    "Chess,c:\\second,other.exe\n"
                    "\n"
                    "Bridge,c:\\bridge,bridge.exe";
} // namespace

TEST(DatFile, NextReadsEveryCompleteRow) {
    ScratchDir dir;
    dir.put("game.dat", games);
    DatFile dat(dir.path("game.dat").c_str());
    ASSERT_EQ(dat.open(), 1);
    EXPECT_EQ(rows(dat), "0:<Chess><c:\\games\\chess><chess.exe> | "
                         "0:<Go><c:\\go, the game><go.exe %A> | "
                         "0:<Chess><c:\\second><other.exe> | "
                         "0:<> | 0:<Bridge><c:\\bridge><bridge.exe> | -1:")
        << "a blank line is one empty field; the last line without newline is a row too";
}

TEST(DatFile, FindSearchesFromTheTop) {
    ScratchDir dir;
    dir.put("game.dat", games);
    DatFile dat(dir.path("game.dat").c_str());
    ASSERT_EQ(dat.open(), 1);
    struct Row {
        int column;
        const char* key;
        int result;
        // Empty where the search fails: no row, not even the last one looked at, is left behind.
        const char* found;
        const char* why;
    } table[] = {
        {0, "Chess", 1, "<Chess><c:\\games\\chess><chess.exe>", "the first of two rows"},
        {2, "other.exe", 1, "<Chess><c:\\second><other.exe>", "another column"},
        {1, "c:\\go, the game", 1, "<Go><c:\\go, the game><go.exe %A>", "a quoted field"},
        {0, "chess", 0, "", "case matters"},
        {0, "Bridge", 1, "<Bridge><c:\\bridge><bridge.exe>", "the last line without newline"},
        {5, "Chess", 0, "", "a column beyond the rows' fields"},
        {0, "", 1, "<>", "the blank line's one empty field"},
        {-1, "Chess", 0, "", "a negative column"},
    };
    for (const Row& r : table) {
        EXPECT_EQ(dat.find(r.column, String(r.key)), r.result) << r.why;
        EXPECT_EQ(row(dat), r.found) << r.why;
    }
    ASSERT_EQ(dat.find(0, String("Chess")), 1);
    ASSERT_EQ(dat.next(), 0);
    EXPECT_EQ(row(dat), "<Go><c:\\go, the game><go.exe %A>") << "next goes on after the find";
}

TEST(DatFile, ErrorsAreReportedAndReadingGoesOn) {
    ScratchDir dir;
    dir.put("modem.dat", "Hayes,AT&F\nBroken,\"AT\nUSR,ATZ\n");
    DatFile dat(dir.path("modem.dat").c_str());
    ASSERT_EQ(dat.open(), 1);
    Diagnostics diagnostics;
    // The broken row keeps the field read before its open quote and gives 1; the row after it is
    // read normally.
    EXPECT_EQ(rows(dat), "0:<Hayes><AT&F> | 1:<Broken> | 0:<USR><ATZ> | -1:");
    EXPECT_EQ(diagnostics.text(), "Error, line 2: missing closing string quote\n");

    // Every find starts counting lines again at 1, and a row in error still matches.
    EXPECT_EQ(dat.find(0, String("Broken")), 1);
    // A key that is nowhere takes the search through the whole file, past the broken row, which is
    // reported again. That makes three messages: one from reading all rows, one from each find.
    EXPECT_EQ(dat.find(0, String("none")), 0);
    EXPECT_EQ(diagnostics.text(), "Error, line 2: missing closing string quote\n"
                                  "Error, line 2: missing closing string quote\n"
                                  "Error, line 2: missing closing string quote\n");
}

TEST(DatFile, WithoutAFile) {
    ScratchDir dir;
    DatFile dat(dir.path("none.dat").c_str());
    EXPECT_EQ(dat.open(), 0);
    Diagnostics diagnostics;
    EXPECT_EQ(dat.find(0, String("x")), 0);
    EXPECT_EQ(diagnostics.text(), "Error, line 0: cannot read dat source\n");
    // Without a file next() gives the error result 1, not -1, so a loop must not wait for -1
    // alone.
    EXPECT_EQ(dat.next(), 1);
}

TEST(DatFile, EveryLineEndReadsAlike) {
    struct Row {
        // In the last text the escape \x1a stops at the J, which is no hex digit; a word beginning
        // with a letter from A to F would be drawn into it.
        const char* text;
        const char* why;
    } table[] = {
        {"Chess,c:\\chess,chess.exe\nGo,\"c:\\go\",go.exe\n", "LF"},
        {"Chess,c:\\chess,chess.exe\r\nGo,\"c:\\go\",go.exe\r\n", "CR LF"},
        {"Chess,c:\\chess,chess.exe\rGo,\"c:\\go\",go.exe\r", "CR alone"},
        {"Chess,c:\\chess,chess.exe\rGo,\"c:\\go\",go.exe\n", "mixed"},
        {"Chess,c:\\chess,chess.exe\r\nGo,c:\\go,go.exe\r\n\x1aJunk,x,y\r\n",
         "CR LF, then a Ctrl-Z"},
    };
    for (const Row& r : table) {
        ScratchDir dir;
        dir.put("game.dat", r.text);
        DatFile dat(dir.path("game.dat").c_str());
        ASSERT_EQ(dat.open(), 1);
        EXPECT_EQ(rows(dat), "0:<Chess><c:\\chess><chess.exe> | 0:<Go><c:\\go><go.exe> | -1:")
            << r.why;
        // The rows have just been read to the end, so this also shows that find() works again
        // after a -1.
        EXPECT_EQ(dat.find(0, String("Go")), 1) << r.why;
    }
}

TEST(DatFile, AFileBeyondTheBoundIsRefused) {
    ScratchDir dir;
    dir.put("game.dat", "Chess,c:\\chess,chess.exe\n");
    // Grows the file with zero bytes to one past the limit. Its first row is still good, so only
    // the size can be the ground for refusal.
    std::filesystem::resize_file(dir.path("game.dat"), TextStream::Limit + 1);
    DatFile dat(dir.path("game.dat").c_str());
    EXPECT_EQ(dat.open(), 0);
    EXPECT_NE(std::string(dat.message()).find("more than the 8 MB a settings file may hold"),
              std::string::npos)
        << dat.message();
}
