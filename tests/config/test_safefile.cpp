/*
 * Checks how a file is replaced through a temporary copy: the names derived from the target, the
 * results of each write, and what the folder holds once the object is gone. Pieces go through
 * write() into the copy, a null pointer commits it, and the destructor clears away a copy that
 * never took the target's name. Failures are provoked by assigning a different table to the global
 * fileOps, which has to be in place while the object works and put back afterwards. Most tests
 * therefore give the object an inner block and look at the folder after it closes.
 */
#include "config/SafeFile.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

TEST(SafeFile, SetExtension) {
    // A dot counts as the start of an extension only after the last separator, so "dir.x/file"
    // gains ".dnl" while "a.b.c" loses just ".c". Results are cut at 255 characters: 253 letters
    // leave room for ".d" alone, and 300 letters leave none for any extension.
    struct Row {
        std::string name;
        const char* extension;
        std::string result;
    } rows[] = {
        {"news.htm", "dnl", "news.dnl"},
        {"pages\\readme", "dnl", "pages\\readme.dnl"},
        {"dir.x\\file", "dnl", "dir.x\\file.dnl"},
        {"dir.x/file", "dnl", "dir.x/file.dnl"},
        {"c:file", "dnl", "c:file.dnl"},
        {"name.", "dnl", "name.dnl"},
        {"", "dnl", ".dnl"},
        {"a.b.c", "old", "a.b.old"},
        {std::string(250, 'n') + ".htm", "dnl", std::string(250, 'n') + ".dnl"},
        {std::string(253, 'n'), "dnl", std::string(253, 'n') + ".d"},
        {std::string(300, 'n'), "dnl", std::string(255, 'n')},
    };
    for (const Row& r : rows) {
        char out[safeFileNameSize];
        EXPECT_EQ(setExtension(r.name.c_str(), r.extension, out), out);
        EXPECT_EQ(std::string(out), r.result) << r.name;
    }
}

TEST(SafeFile, TemporaryAndBackupNamesAlwaysDiffer) {
    // A target that already ends in one of the two extensions gets "~" as its last letter there.
    // With 255 letters, plain setExtension would give back the target's own name for both files,
    // so the stem is shortened to 251 to fit a four-character extension.
    struct Row {
        std::string name;
        std::string temp;
        std::string backup;
    } rows[] = {
        {"news.htm", "news.dnl", "news.old"},
        {"got.dnl", "got.dn~", "got.old"},
        {"was.old", "was.dnl", "was.ol~"},
        {std::string(255, 'n'), std::string(251, 'n') + ".dnl", std::string(251, 'n') + ".old"},
    };
    for (const Row& r : rows) {
        SafeFile file(r.name.c_str());
        EXPECT_EQ(std::string(file.temp()), r.temp) << r.name;
        EXPECT_EQ(std::string(file.backup()), r.backup) << r.name;
    }
}

TEST(SafeFile, CommitReplacesTheTargetAndKeepsTheOldOne) {
    ScratchDir dir;
    dir.put("news.htm", "old page");
    dir.put("news.dnl", "left from a broken download");
    {
        SafeFile file(dir.path("news.htm").c_str());
        EXPECT_FALSE(dir.exists("news.dnl")) << "a stale copy is removed at once";
        EXPECT_EQ(file.write("new ", 4), 0);
        // The pointer tells the two calls of length 0 apart: non-null is an empty piece and
        // returns 0, null is the commit and returns 1.
        EXPECT_EQ(file.write("", 0), 0) << "an empty piece";
        EXPECT_EQ(file.write("page", 4), 0);
        EXPECT_EQ(dir.get("news.htm"), "old page") << "untouched until the commit";
        EXPECT_EQ(file.write(nullptr, 0), 1);
        EXPECT_EQ(file.message(), nullptr);
    }
    EXPECT_EQ(dir.get("news.htm"), "new page");
    EXPECT_EQ(dir.get("news.old"), "old page");
    EXPECT_EQ(dir.listing(), "news.htm news.old");
}

TEST(SafeFile, Scenarios) {
    struct Row {
        bool target; // a target exists before
        int commits; // how many commits after one piece
        int result;  // of the last commit
        const char* message;
        std::string listing;
        std::string content; // of the target afterwards, "-" when there is none
        const char* why;
    } rows[] = {
        {false, 1, 1, nullptr, "f.txt", "new", "no target yet: the copy becomes the target"},
        {true, 2, -1, "Cannot rename temporary file", "f.txt", "new",
         "a second commit finds no copy and puts the first back"},
        {true, 0, 0, nullptr, "f.txt", "old", "no commit: the pieces are thrown away"},
    };
    for (const Row& r : rows) {
        ScratchDir dir;
        if (r.target) dir.put("f.txt", "old");
        // Stays 0 in the row without commits, which is what that row expects.
        int result = 0;
        const char* message = nullptr;
        {
            SafeFile file(dir.path("f.txt").c_str());
            ASSERT_EQ(file.write("new", 3), 0);
            // In the two-commit row the first commit leaves "new" in f.txt and "old" in f.old. The
            // second links or copies "new" over the backup, finds no f.dnl to rename and moves the
            // backup back, so only f.txt remains and the text "old" is lost.
            for (int i = 0; i < r.commits; ++i) result = file.write(nullptr, 0);
            message = file.message();
            EXPECT_EQ(result, r.result) << r.why;
            EXPECT_STREQ(message, r.message) << r.why;
        }
        EXPECT_EQ(dir.listing(), r.listing) << r.why;
        EXPECT_EQ(dir.exists("f.txt") ? dir.get("f.txt") : "-", r.content) << r.why;
    }
}

TEST(SafeFile, ATargetNamedLikeItsCopyIsNotDeleted) {
    ScratchDir dir;
    dir.put("file.dnl", "the old download");
    SafeFile file(dir.path("file.dnl").c_str());
    // Construction removes a stale copy, but here the copy is called file.dn~, so the target
    // survives.
    EXPECT_EQ(dir.get("file.dnl"), "the old download");
}

namespace {
size_t oneShortWrite(const void* data, size_t size, size_t count, FILE* file) {
    // The count is unsigned, so 0 is kept as it is instead of wrapping round. The call goes to
    // fileOpsDefault because fileOps.write is this very function during the test.
    return fileOpsDefault.write(data, size, count ? count - 1 : 0, file);
}
// Renames fail for one direction only, chosen by the name they are given.
const char* g_refuseFrom = nullptr;
// Null refuses nothing in that direction.
const char* g_refuseTo = nullptr;
int pickyRename(const char* from, const char* to) {
    // Matched as a substring, since the names arrive with the scratch folder's path in front.
    if ((g_refuseFrom && strstr(from, g_refuseFrom)) || (g_refuseTo && strstr(to, g_refuseTo))) {
        errno = EACCES;
        return -1;
    }
    return fileOpsDefault.rename(from, to);
}
int refuseLink(const char*, const char*) {
    // The error code matters: EPERM is the answer of a file system without hard links and leads to
    // a backup made by copying, while EACCES makes the commit fail.
    errno = EACCES;
    return -1;
}
} // namespace

TEST(SafeFile, FailuresAndWhatTheyLeave) {
    FileOpsRestore restore;
    struct Row {
        // Filled in the order open, write, close, rename, remove, link; members a row leaves out
        // get the struct's own defaults.
        FileOps ops;
        const char* refuseFrom;
        const char* refuseTo;
        bool target;
        // A failing close already shows here, because the copy is closed within the write of each
        // piece and not at the commit.
        int pieceResult;
        // Not compared when the piece failed, so the 0 in those rows carries no meaning.
        int commitResult;
        const char* message;
        const char* content; // the target afterwards, "-" when there is none
        const char* why;
    } rows[] = {
        {{failOpen, fileOpsDefault.write, fileOpsDefault.close, fileOpsDefault.rename,
          fileOpsDefault.remove},
         nullptr,
         nullptr,
         true,
         -1,
         0,
         "Unable to open temporary file",
         "old",
         "no copy"},
        {{fileOpsDefault.open, oneShortWrite, fileOpsDefault.close, fileOpsDefault.rename,
          fileOpsDefault.remove},
         nullptr,
         nullptr,
         true,
         -1,
         0,
         "Error writing temporary file",
         "old",
         "a short write"},
        {{fileOpsDefault.open, fileOpsDefault.write, failClose, fileOpsDefault.rename,
          fileOpsDefault.remove},
         nullptr,
         nullptr,
         true,
         -1,
         0,
         "Error writing temporary file",
         "old",
         "a close that fails counts as a failed write"},
        {{fileOpsDefault.open, fileOpsDefault.write, fileOpsDefault.close, fileOpsDefault.rename,
          fileOpsDefault.remove, refuseLink},
         nullptr,
         nullptr,
         true,
         0,
         -1,
         "Unable to rename original file",
         "old",
         "the old file cannot be kept under the backup name"},
        {{fileOpsDefault.open, fileOpsDefault.write, fileOpsDefault.close, pickyRename,
          fileOpsDefault.remove},
         "f.dnl",
         nullptr,
         true,
         0,
         -1,
         "Cannot rename temporary file",
         "old",
         "the copy cannot take the name: the old file is put back"},
        {{fileOpsDefault.open, fileOpsDefault.write, fileOpsDefault.close, pickyRename,
          fileOpsDefault.remove},
         "f.dnl",
         "f.txt",
         true,
         0,
         -1,
         "Cannot rename temporary file",
         "old",
         "nothing can take the name: the old file never left it"},
        {{fileOpsDefault.open, fileOpsDefault.write, fileOpsDefault.close, pickyRename,
          fileOpsDefault.remove},
         "f.dnl",
         nullptr,
         false,
         0,
         -1,
         "Cannot recover original file",
         "-",
         "no old file to put back"},
    };
    for (const Row& r : rows) {
        ScratchDir dir;
        if (r.target) dir.put("f.txt", "old");
        // Set before the object exists and restored only after its block, so the constructor and
        // destructor run on the row's table too.
        fileOps = r.ops;
        g_refuseFrom = r.refuseFrom;
        g_refuseTo = r.refuseTo;
        {
            SafeFile file(dir.path("f.txt").c_str());
            EXPECT_EQ(file.write("new", 3), r.pieceResult) << r.why;
            // A commit follows only a piece that went in, which also keeps the message of the
            // failed piece for the check below.
            if (r.pieceResult == 0) {
                EXPECT_EQ(file.write(nullptr, 0), r.commitResult) << r.why;
            }
            EXPECT_STREQ(file.message(), r.message) << r.why;
        }
        fileOps = fileOpsDefault;
        g_refuseFrom = g_refuseTo = nullptr;
        EXPECT_EQ(dir.exists("f.txt") ? dir.get("f.txt") : "-", r.content) << r.why;
        EXPECT_FALSE(dir.exists("f.dnl")) << "the copy goes with the object: " << r.why;
    }
}

TEST(SafeFile, TheCopyIsForItsOwnerOnly) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    SafeFile file(dir.path("f.txt").c_str());
    ASSERT_EQ(file.write("x", 1), 0);
    // No permissions are passed to the constructor, so this fixes its default: exactly 0700,
    // nothing for group or others. The object must still be alive here, as its destructor would
    // delete the uncommitted copy.
    EXPECT_EQ(fs::status(dir.path("f.dnl")).permissions(), fs::perms::owner_all);
}

TEST(SafeFile, AnEmptyPieceMakesTheCopy) {
    ScratchDir dir;
    SafeFile file(dir.path("f.txt").c_str());
    // Construction alone creates nothing; the copy appears with the first piece, even one of no
    // bytes.
    EXPECT_FALSE(dir.exists("f.dnl"));
    EXPECT_EQ(file.write("", 0), 0);
    EXPECT_TRUE(dir.exists("f.dnl"));
    EXPECT_EQ(dir.get("f.dnl"), "");
}
