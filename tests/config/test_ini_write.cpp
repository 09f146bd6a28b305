/*
 * Checks the way out: the text made from an image, and how write() puts it in place of the file.
 * write() refuses names and values that would not read back, a text past the read limit and a file
 * that may not be written; it keeps a .bak copy if reading had given messages; and it gets the new
 * text in place by renaming a temporary copy. A refusal or failure returns 1 and leaves the old
 * bytes as they were. Faults that a disk will not produce on demand come from swapping functions
 * in the global fileOps table, which has to be restored afterwards.
 */
#include "config/IniFile.h"
#include "config/TextStream.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>

namespace {
// Parses into a second object, so equality with the dump of the first means that the text alone
// carries the whole image.
std::string reparsed(const std::string& text) {
    Diagnostics quiet;
    IniFile ini("again.ini");
    TextStream stream(text.data(), text.size());
    ini.parse(&stream);
    return dump(ini);
}
} // namespace

TEST(IniWrite, WriterOutput) {
    struct Value {
        const char* section;
        const char* key;
        int index;
        const char* value;
    };
    // Quotes go round a value that holds a comma, a double quote, a blank or a TAB, and a quote
    // inside is doubled: d"e becomes "d""e". Two empty values are written as a lone comma, which
    // reads back as two.
    struct Row {
        std::vector<Value> values;
        std::string text;
        const char* why;
    } rows[] = {
        {{{"comms", "port", 0, "COM1"}, {"comms", "speed", 0, "9600"}},
         "[comms]\n  port=COM1\n  speed=9600\n",
         "two keys, two blanks before each"},
        {{{"c", "k", 0, "a"}, {"c", "k", 1, "b,c"}, {"c", "k", 2, "d\"e"}},
         "[c]\n  k=a,\"b,c\",\"d\"\"e\"\n",
         "a comma or a double quote is quoted"},
        {{{"c", "k", 0, "two words"}, {"c", "t", 0, "tab\there"}},
         "[c]\n  k=\"two words\"\n  t=\"tab\there\"\n",
         "a blank or a TAB is quoted"},
        {{{"c", "k", 0, ""}, {"c", "k", 1, ""}}, "[c]\n  k=,\n", "empty values are nothing"},
        {{{"c", "k", 0, "a;b=c[d]"}}, "[c]\n  k=a;b=c[d]\n", "other characters go unquoted"},
        {{{"a", "x", 0, "1"}, {"b", "y", 0, "2"}},
         "[a]\n  x=1\n[b]\n  y=2\n",
         "no blank line between sections"},
        {{}, "", "an empty image writes nothing"},
    };
    for (const Row& r : rows) {
        IniFile ini("w.ini");
        // setString returns 0, 1, 2 or 3 while the image is built up, depending on what it finds,
        // so the check below rejects only a negative code.
        for (const Value& v : r.values)
            ASSERT_GE(ini.setString(v.section, v.key, v.index, v.value), 0);
        EXPECT_EQ(ini.text(), r.text) << r.why;
        EXPECT_EQ(reparsed(ini.text()), dump(ini)) << "reads back: " << r.why;
    }
}

TEST(IniWrite, ReadThenWriteGivesTheCanonicalText) {
    // In the second row 'x = 1 ' splits at the '=' into the key 'x ' and the value ' 1 '. The
    // blanks are part of both, so the value now needs quotes, while q loses the ones it had.
    struct Row {
        std::string input;
        std::string written;
        const char* why;
    } rows[] = {
        {"[comms]\n  port=COM1\n  speed=9600\n", "[comms]\n  port=COM1\n  speed=9600\n",
         "the canonical form writes back byte for byte"},
        {"; head\n[a]\n; c\nx = 1 \n\n[b]\ny=\"q\"\n", "[a]\n  x =\" 1 \"\n[b]\n  y=q\n",
         "comments, blank lines and needless quotes go; blanks stay"},
        {"[a]\nk=v", "[a]\n  k=v\n", "a last line without its newline is written back whole"},
        {"[a]\nk=v\x1a", "[a]\n  k=v\n", "and so is one that a Ctrl-Z ends"},
        {"[a]\nTZ=", "[a]\n  TZ=\n", "a last key with nothing after its '='"},
        {"[a]\nx=1\n[a]\ny=2\n", "[a]\n  x=1\n[a]\n  y=2\n", "both sections of one name"},
    };
    for (const Row& r : rows) {
        Diagnostics quiet;
        IniFile ini("w.ini");
        TextStream stream(r.input.data(), r.input.size());
        ini.parse(&stream);
        EXPECT_EQ(ini.text(), r.written) << r.why;
    }
}

TEST(IniWrite, PrintWritesTheSameText) {
    IniFile ini("w.ini");
    ASSERT_EQ(ini.setString("a", "k", "x y"), 1);
    char* buffer = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&buffer, &size);
    ini.print(stream);
    // With open_memstream the buffer and size are dependable only after a flush or close, so the
    // stream is closed before they are read; print() must therefore leave it open. The buffer
    // belongs to the caller and is freed here.
    fclose(stream);
    EXPECT_EQ(std::string(buffer, size), "[a]\n  k=\"x y\"\n");
    free(buffer);
}

TEST(IniWrite, WritesTheFileThroughATemporaryCopy) {
    ScratchDir dir;
    dir.put("v.ini", "[old]\n  k=1\n");
    IniFile ini(dir.path("v.ini").c_str());
    ASSERT_EQ(ini.read(), 0);
    ASSERT_EQ(ini.setString("new", "k", "2"), 1);
    EXPECT_EQ(ini.write(), 0);
    EXPECT_EQ(dir.get("v.ini"), "[old]\n  k=1\n[new]\n  k=2\n");
    EXPECT_EQ(dir.listing(), "v.ini") << "no temporary copy is left behind";

    // This object never calls read(), so write() may not depend on an earlier read or on an
    // existing file.
    IniFile fresh(dir.path("made.ini").c_str());
    ASSERT_EQ(fresh.setString("s", "k", "v"), 1);
    EXPECT_EQ(fresh.write(), 0) << "a file that does not exist yet is created";
    EXPECT_EQ(dir.get("made.ini"), "[s]\n  k=v\n");
}

TEST(IniWrite, RefusesWhatCannotBeReadBack) {
    const std::string old = "[users]\n  ALICE=SECRET\n";
    // The image accepts all of these, and the refusal comes only at write(). Written out, key
    // AL=ICE would read back as key AL with value ICE=PW, and the LF in a value would leave X=1 to
    // be read as a line of its own.
    struct Row {
        const char* section;
        std::string key;
        std::string value;
        const char* mention;
        const char* why;
    } rows[] = {
        {"users", "1ALICE", "PW", "key name \"1ALICE\"", "a key that begins with a digit"},
        {"users", "AL=ICE", "PW", "key name", "a key holding '='"},
        {"users", "AL-ICE", "PW", "key name", "a key holding '-'"},
        {"users", "AL.ICE", "PW", "key name", "a key holding '.'"},
        {"users", "", "PW", "key name", "an empty key"},
        {"users", " ALICE", "PW", "key name", "a key that begins with a blank"},
        {"users", std::string(101, 'K'), "PW", "key name", "a key longer than the reader takes"},
        {"users", "BOB", "PW\nX=1", "line break", "a value holding LF"},
        {"users", "BOB", "PW\r", "line break", "a value holding CR"},
        {"users", "BOB", "P\x1aW", "Ctrl-Z", "a value holding Ctrl-Z"},
        {"users", "BOB", std::string(101, 'v'), "longer than 100", "a value too long"},
        {"a]b", "K", "V", "section name", "a section holding ']'"},
        {"", "K", "V", "section name", "an empty section name"},
        {"a\nb", "K", "V", "section name", "a section holding a newline"},
        {"caf\xe9", "K", "V", "section name", "a section holding a byte the reader drops"},
    };
    for (const Row& r : rows) {
        ScratchDir dir;
        dir.put("users.ini", old);
        IniFile ini(dir.path("users.ini").c_str());
        ASSERT_EQ(ini.read(), 0);
        ASSERT_GE(ini.setString(r.section, r.key.c_str(), r.value.c_str()), 0);
        EXPECT_EQ(ini.write(), 1) << r.why;
        EXPECT_EQ(dir.get("users.ini"), old) << r.why;
        EXPECT_EQ(dir.listing(), "users.ini") << r.why;
        EXPECT_NE(std::string(ini.message()).find(r.mention), std::string::npos)
            << r.why << ": " << ini.message();
    }
}

// A file that would be longer than the reader takes is never written: the next start would
// refuse it. What was there stays.
TEST(IniWrite, NothingIsWrittenThatTheReadBoundWouldRefuse) {
    const size_t limit = size_t(TextStream::Limit);
    struct Row {
        size_t size;       // of the file before
        const char* value; // k's new value; the old one is "v"
        bool written;
        const char* why;
    } rows[] = {
        {limit, "w", true, "at the bound and staying there"},
        {limit, "vv", false, "at the bound and one byte more"},
        {limit - 1, "vv", true, "one byte below, grown to the bound"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScratchDir dir;
        // The rows turn on single bytes, so the size is asserted before use. The padding must also
        // come back from the writer unchanged, or the file size expected below would not hold.
        const std::string old = iniOfSize("[a]\n  k=v\n", r.size);
        ASSERT_EQ(old.size(), r.size);
        dir.put("users.ini", old);
        IniFile ini(dir.path("users.ini").c_str());
        ASSERT_EQ(ini.read(), 0) << ini.message();
        ASSERT_EQ(ini.setString("a", "k", r.value), 0);
        if (r.written) {
            ASSERT_EQ(ini.write(), 0) << ini.message();
            // The old value is one byte long, hence the - 1: from limit - 1, 'vv' gives limit - 1
            // + 2 - 1 = limit, which is allowed. From limit it gives 8388609, the number in the
            // message.
            EXPECT_EQ(std::filesystem::file_size(dir.path("users.ini")),
                      r.size + strlen(r.value) - 1);
            IniFile back(dir.path("users.ini").c_str());
            EXPECT_EQ(back.read(), 0) << "what was written is read again";
            continue;
        }
        EXPECT_EQ(ini.write(), 1);
        EXPECT_EQ(std::string(ini.message()),
                  dir.path("users.ini") +
                      " would be 8388609 bytes, more than the 8 MB a settings file may hold: "
                      "not rewritten");
        EXPECT_EQ(dir.get("users.ini"), old) << "the old file is kept";
        EXPECT_EQ(dir.listing(), "users.ini");
    }
}

TEST(IniWrite, AcceptsTheEdgesOfWhatReadsBack) {
    // Counterpart of the refusals: 100 characters pass where 101 do not, and a blank may end a key
    // but not begin one.
    struct Row {
        const char* section;
        std::string key;
        std::string value;
        const char* why;
    } rows[] = {
        {"s", "port ", "x", "a key ending in a blank"},
        {"s", "A b&_9", "x", "every key character"},
        {"s", std::string(100, 'K'), std::string(100, 'v'), "the longest name and value"},
        {"s", "k", "\"quoted, \"\"twice\"\"\"", "quotes inside a value"},
        {"s", "k", "\x01\x7f\xe9", "control and high bytes in a value"},
        {" a b ", "k", "x", "blanks in a section name"},
    };
    for (const Row& r : rows) {
        ScratchDir dir;
        IniFile ini(dir.path("e.ini").c_str());
        ASSERT_GE(ini.setString(r.section, r.key.c_str(), r.value.c_str()), 0);
        ASSERT_EQ(ini.write(), 0) << r.why << ": " << ini.message();
        IniFile back(dir.path("e.ini").c_str());
        ASSERT_EQ(back.read(), 0);
        EXPECT_EQ(dump(back), dump(ini)) << r.why;
    }
}

namespace {
// Writes half the items for real and reports that count, as fwrite does when the disk fills up.
// errno is set after the real write, which could otherwise change it. The half-written copy that
// this leaves is for the caller to clean up.
size_t halfWrite(const void* data, size_t size, size_t count, FILE* file) {
    size_t half = fileOpsDefault.write(data, size, count / 2, file);
    errno = ENOSPC;
    return half;
}
// Touches neither name, so both the old file and the finished copy still exist when the caller
// sees -1.
int failRename(const char*, const char*) {
    errno = EXDEV;
    return -1;
}
} // namespace

TEST(IniWrite, AFailedWriteKeepsTheOldFile) {
    const std::string old = "[display]\n  video=\n[games]\n  chess=c:\\chess,chess.exe\n";
    // Each row breaks one step and keeps the others real; the entries stand in the order open,
    // write, close, rename, remove. remove stays real throughout because the clean-up needs it.
    struct Row {
        FileOps ops;
        const char* mention;
        const char* why;
    } rows[] = {
        {{failOpen, fileOpsDefault.write, fileOpsDefault.close, fileOpsDefault.rename,
          fileOpsDefault.remove},
         "cannot create",
         "the temporary copy cannot be made"},
        {{fileOpsDefault.open, halfWrite, fileOpsDefault.close, fileOpsDefault.rename,
          fileOpsDefault.remove},
         "No space left on device",
         "a short write (a full disk)"},
        {{fileOpsDefault.open, fileOpsDefault.write, failClose, fileOpsDefault.rename,
          fileOpsDefault.remove},
         "No space left on device",
         "the close fails when the buffer is flushed"},
        {{fileOpsDefault.open, fileOpsDefault.write, fileOpsDefault.close, failRename,
          fileOpsDefault.remove},
         "cannot replace",
         "the copy cannot take the file's name"},
    };
    for (const Row& r : rows) {
        ScratchDir dir;
        dir.put("vornakel.ini", old);
        IniFile ini(dir.path("vornakel.ini").c_str());
        ASSERT_EQ(ini.read(), 0);
        ASSERT_EQ(ini.setString("display", "video", "_SVRES256COLOR"), 0);
        FileOpsRestore restore;
        // The table is swapped only now, so that read() cannot meet the fault, and put back before
        // the last write() of the loop, which has to succeed.
        fileOps = r.ops;
        EXPECT_EQ(ini.write(), 1) << r.why;
        fileOps = fileOpsDefault;
        EXPECT_EQ(dir.get("vornakel.ini"), old) << r.why;
        EXPECT_EQ(dir.listing(), "vornakel.ini") << "the copy is cleaned up: " << r.why;
        EXPECT_NE(std::string(ini.message()).find(r.mention), std::string::npos)
            << r.why << ": " << ini.message();
        // The image is as it was, so the same write succeeds once the fault is gone.
        EXPECT_EQ(ini.write(), 0) << r.why;
    }
}

TEST(IniWrite, AStaleTemporaryThatCannotBeReplacedFailsCleanly) {
    // A directory where the temporary copy goes cannot be removed or opened, even by root.
    ScratchDir dir;
    dir.put("vornakel.ini", "[a]\n  k=1\n");
    std::filesystem::create_directory(dir.path("vornakel.tmp"));
    // The file inside matters: remove() can delete an empty directory, and then the temporary copy
    // could be made after all.
    dir.put("vornakel.tmp/keep", "x");
    IniFile ini(dir.path("vornakel.ini").c_str());
    ASSERT_EQ(ini.read(), 0);
    ASSERT_EQ(ini.setString("a", "k", "2"), 0);
    EXPECT_EQ(ini.write(), 1);
    EXPECT_EQ(dir.get("vornakel.ini"), "[a]\n  k=1\n");
}

TEST(IniWrite, TheTemporaryNameNeverIsTheFileItself) {
    ScratchDir dir;
    // For vornakel.ini the copy is vornakel.tmp, the extension being exchanged. Done here, that
    // would give notes.tmp itself, and opening the copy would empty the only good file before the
    // new text was complete.
    dir.put("notes.tmp", "[a]\n  k=1\n");
    IniFile ini(dir.path("notes.tmp").c_str());
    ASSERT_EQ(ini.read(), 0);
    ASSERT_EQ(ini.setString("a", "k", "2"), 0);
    ASSERT_EQ(ini.write(), 0);
    EXPECT_EQ(dir.get("notes.tmp"), "[a]\n  k=2\n");
    EXPECT_EQ(dir.listing(), "notes.tmp");
}

TEST(IniWrite, TheRewrittenFileKeepsItsPermissions) {
    namespace fs = std::filesystem;
    // Renaming puts a new file in place, with the new file's own permissions, so the mode has to
    // be carried over. Two modes are tried, 0600 and 0644, because a single one might happen to
    // match what new files get by default.
    for (fs::perms mode : {fs::perms::owner_read | fs::perms::owner_write,
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read}) {
        ScratchDir dir;
        dir.put("users.ini", "[users]\n  ALICE=SECRET\n");
        fs::permissions(dir.path("users.ini"), mode);
        IniFile ini(dir.path("users.ini").c_str());
        ASSERT_EQ(ini.read(), 0);
        ASSERT_EQ(ini.setString("users", "BOB", "HIDDEN"), 2);
        ASSERT_EQ(ini.write(), 0) << ini.message();
        EXPECT_EQ(fs::status(dir.path("users.ini")).permissions(), mode);
    }
}

TEST(IniWrite, ALinkIsRewrittenThroughItsTarget) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    fs::create_directory(dir.path("real"));
    dir.put("real/v.ini", "[a]\n  k=1\n");
    // A relative target is resolved from the link's own directory. again.ini leads to v.ini and
    // that to real/v.ini, so the second pass checks a chain of two links.
    fs::create_symlink("real/v.ini", dir.path("v.ini"));
    fs::create_symlink("v.ini", dir.path("again.ini"));
    for (const char* name : {"v.ini", "again.ini"}) {
        SCOPED_TRACE(name);
        IniFile ini(dir.path(name).c_str());
        ASSERT_EQ(ini.read(), 0);
        ASSERT_EQ(ini.setString("a", "k", name), 0);
        ASSERT_EQ(ini.write(), 0) << ini.message();
        // A rename onto the link's name would put a plain file in its place and leave real/v.ini
        // as it was.
        EXPECT_TRUE(fs::is_symlink(dir.path(name))) << "the link stays";
        EXPECT_EQ(dir.get("real/v.ini"), std::string("[a]\n  k=") + name + "\n");
        EXPECT_EQ(dir.listing(), "again.ini real v.ini");
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path("real")), fs::directory_iterator()),
                  1)
            << "the temporary copy went beside the target and is gone";
    }
}

TEST(IniWrite, AFileThatIsNotWriteableIsRefused) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    dir.put("v.ini", "[a]\n  k=1\n");
    // Replacing a file by rename needs write permission on the directory, not on the file, so the
    // rename alone would go through; the refusal has to come from a check in write().
    fs::permissions(dir.path("v.ini"), fs::perms::owner_read | fs::perms::group_read);
    IniFile ini(dir.path("v.ini").c_str());
    ASSERT_EQ(ini.read(), 0);
    ASSERT_EQ(ini.setString("a", "k", "2"), 0);
    EXPECT_EQ(ini.write(), 1);
    EXPECT_NE(std::string(ini.message()).find("v.ini is read-only"), std::string::npos)
        << ini.message();
    EXPECT_EQ(dir.get("v.ini"), "[a]\n  k=1\n");
    EXPECT_EQ(fs::status(dir.path("v.ini")).permissions(),
              fs::perms::owner_read | fs::perms::group_read);
    EXPECT_EQ(dir.listing(), "v.ini");
}

// Write bits are not the whole answer: another owner's file, or one on a read-only mount, is
// refused the same way. The table's stand-in says what the system would.
TEST(IniWrite, AFileThisUserMayNotWriteIsRefused) {
    ScratchDir dir;
    dir.put("v.ini", "[a]\n  k=1\n");
    IniFile ini(dir.path("v.ini").c_str());
    ASSERT_EQ(ini.read(), 0);
    ASSERT_EQ(ini.setString("a", "k", "2"), 0);
    // The file's mode still lets its owner write, so the refusal has to come from this function,
    // where 0 means not writable.
    fileOps.writable = [](const char*) { return 0; };
    const int written = ini.write();
    // Put back before the checks, with the result kept in written, so that later tests do not run
    // with the replaced function.
    fileOps = fileOpsDefault;
    EXPECT_EQ(written, 1);
    EXPECT_NE(std::string(ini.message()).find("v.ini is read-only"), std::string::npos)
        << ini.message();
    EXPECT_EQ(dir.get("v.ini"), "[a]\n  k=1\n");
    EXPECT_EQ(dir.listing(), "v.ini");
}

TEST(IniWrite, AFileThatDidNotReadCleanlyIsBackedUpFirst) {
    namespace fs = std::filesystem;
    // 'k 2' is a name up to the line's end, since blanks and digits belong to names, and the
    // missing '=' makes it an error. The image lacks that line, so a rewrite without a backup
    // would lose it for good. backup is true for the rows whose text gives messages.
    struct Row {
        std::string old;
        bool backup;
        const char* why;
    } rows[] = {
        {"[a]\n  k=1\n", false, "a clean file"},
        {"[a]\r  k=1\r[b]\r  m=2\r", false, "lines ended by CR alone read as lines too"},
        {"[a]\n  k=1\n  k 2\n[b]\n  m=2\n", true, "a key line in error"},
        {"[a]\n  k=1\n\x01\x7f\xff[b]\n", true, "unprintable bytes"},
        {"[a]\n  k=1", false, "a last line without its newline is read whole"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScratchDir dir;
        dir.put("users.ini", r.old);
        // Access for the owner only, so that a backup made with wider default permissions would
        // show up below.
        fs::permissions(dir.path("users.ini"), fs::perms::owner_read | fs::perms::owner_write);
        Diagnostics diagnostics;
        IniFile ini(dir.path("users.ini").c_str());
        ASSERT_EQ(ini.read(), 0);
        EXPECT_EQ(ini.diagnostics() > 0, r.backup);
        ASSERT_GE(ini.setString("a", "k", "3"), 0);
        ASSERT_EQ(ini.write(), 0) << ini.message();
        if (!r.backup) {
            EXPECT_EQ(dir.listing(), "users.ini");
            EXPECT_STREQ(ini.backup(), "");
            EXPECT_EQ(diagnostics.text(), "");
            continue;
        }
        EXPECT_EQ(dir.listing(), "users.bak users.ini");
        EXPECT_EQ(dir.get("users.bak"), r.old) << "every byte of the old file";
        EXPECT_EQ(fs::status(dir.path("users.bak")).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write)
            << "as private as the file";
        EXPECT_EQ(ini.backup(), dir.path("users.bak"));
        EXPECT_NE(
            diagnostics.text().find("users.ini did not read cleanly: the old file is kept as " +
                                    dir.path("users.bak")),
            std::string::npos)
            << diagnostics.text();

        // What the rewrite wrote reads cleanly: a second write keeps the first backup.
        ASSERT_EQ(ini.setString("a", "k", "4"), 0);
        // If this write made a backup too, users.bak would now hold the text with k=3 and the
        // original lines would be gone.
        ASSERT_EQ(ini.write(), 0) << ini.message();
        EXPECT_EQ(dir.get("users.bak"), r.old);
    }
}

TEST(IniWrite, ABackupThatCannotBeMadeStopsTheRewrite) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    dir.put("v.ini", "[a]\n  k 1\n");
    fs::create_directory(dir.path("v.bak"));
    // A directory that is not empty can be neither removed nor replaced by a file, so the backup
    // must fail. Going on without one would destroy the line 'k 1', which is not in the image.
    dir.put("v.bak/keep", "");
    Diagnostics quiet;
    IniFile ini(dir.path("v.ini").c_str());
    ASSERT_EQ(ini.read(), 0);
    ASSERT_GE(ini.setString("a", "k", "2"), 0);
    EXPECT_EQ(ini.write(), 1);
    EXPECT_NE(std::string(ini.message()).find("v.bak"), std::string::npos) << ini.message();
    EXPECT_EQ(dir.get("v.ini"), "[a]\n  k 1\n");
}
