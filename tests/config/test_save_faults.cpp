// A save stopped or failing at any one of its file calls: a download committed through a
// SafeFile, and users.ini rewritten by the client. Before every call of the file-operations
// table the folder is looked at as a kill at that moment would leave it; then one chosen call
// fails as a full or refusing disk does. Whatever happens, the file's name holds the old file
// or the new one, whole, and no copy is ever more readable than the file is meant to be.
#include "config/Param.h"
#include "config/SafeFile.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
namespace fs = std::filesystem;

// Counts the calls of the table, runs a check before each one and makes one of them fail.
class FaultInjector {
  public:
    using Check = std::function<void(const std::string& call)>;
    FaultInjector(Check check, int failAt, bool links = true)
        : m_check(std::move(check)), m_failAt(failAt), m_links(links) {
        s_current = this;
        fileOps.open = open;
        fileOps.write = write;
        fileOps.close = close;
        fileOps.rename = rename;
        fileOps.remove = remove;
        fileOps.link = link;
        fileOps.stat = stat;
        fileOps.writable = writable;
    }
    ~FaultInjector() {
        fileOps = fileOpsDefault;
        s_current = nullptr;
    }
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    int calls() const { return m_calls; }
    const std::string& names() const { return m_names; }

  private:
    // True when this call is the one to fail.
    static bool step(const char* name) {
        FaultInjector& self = *s_current;
        self.m_names += (self.m_names.empty() ? "" : " ") + std::string(name);
        self.m_check(name);
        return self.m_calls++ == self.m_failAt;
    }
    static FILE* open(const char* name, const char* mode, unsigned perms) {
        if (step("open")) {
            errno = ENOSPC;
            return nullptr;
        }
        return fileOpsDefault.open(name, mode, perms);
    }
    static size_t write(const void* data, size_t size, size_t count, FILE* file) {
        if (step("write")) {
            errno = ENOSPC;
            return count ? fileOpsDefault.write(data, size, count - 1, file) : 0;
        }
        return fileOpsDefault.write(data, size, count, file);
    }
    static int close(FILE* file) {
        if (step("close")) {
            fileOpsDefault.close(file);
            errno = ENOSPC;
            return EOF;
        }
        return fileOpsDefault.close(file);
    }
    static int rename(const char* from, const char* to) {
        if (step("rename")) {
            errno = EIO;
            return -1;
        }
        return fileOpsDefault.rename(from, to);
    }
    static int remove(const char* name) {
        if (step("remove")) {
            errno = EIO;
            return -1;
        }
        return fileOpsDefault.remove(name);
    }
    static int link(const char* from, const char* to) {
        if (step("link")) {
            errno = EIO;
            return -1;
        }
        if (!s_current->m_links) {
            errno = EPERM; // as a file system without hard links answers
            return -1;
        }
        return fileOpsDefault.link(from, to);
    }
    static int stat(const char* name, PcFileStatus* status) {
        if (step("stat")) {
            errno = EIO;
            return -1;
        }
        return fileOpsDefault.stat(name, status);
    }
    static int writable(const char* name) {
        if (step("writable")) return 0;
        return fileOpsDefault.writable(name);
    }

    static FaultInjector* s_current;
    Check m_check;
    int m_failAt;
    bool m_links;
    int m_calls = 0;
    std::string m_names;
};
FaultInjector* FaultInjector::s_current = nullptr;

unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0;
}

// The umask of a usual session, so that a copy made without its own bits would show them.
struct UsualUmask {
    UsualUmask() : old(umask(022)) {}
    ~UsualUmask() { umask(old); }
    mode_t old;
};

const char* const kPieces[] = {"the new ", "file, ", "whole"};
const std::string kNew = "the new file, whole";
const std::string kOld = "the old file";

// A download as the screens write it: the pieces, and the commit only when every piece went
// in. 1 committed, else what failed.
int download(const std::string& target, unsigned mode) {
    SafeFile file(target.c_str(), fs::perms(mode));
    if (file.write("", 0) != 0) return -1;
    bool whole = true;
    for (const char* piece : kPieces) {
        if (file.write(piece, int32_t(strlen(piece))) != 0) whole = false;
    }
    return whole ? file.write(nullptr, 0) : -1;
}
} // namespace

TEST(SaveFaults, ADownloadStoppedOrFailingAtAnyCallLeavesTheOldFileOrTheNewOne) {
    UsualUmask usual;
    struct Row {
        bool old;      // a file of that name before
        unsigned mode; // the bits the download is to have
        bool links;    // the file system has hard links
        const char* why;
    } rows[] = {
        {true, 0644, true, "over an old file, readable by all as downloads are"},
        {true, 0600, true, "over an old file, the owner's alone"},
        {false, 0644, true, "no file before"},
        {true, 0600, false, "a file system without hard links: the backup is a copy"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // First without a fault, for the number of calls.
        int calls = 0;
        {
            ScratchDir dir;
            if (r.old) dir.put("up.txt", kOld);
            FaultInjector count([](const std::string&) {}, -1, r.links);
            ASSERT_EQ(download(dir.path("up.txt"), r.mode), 1);
            calls = count.calls();
            SCOPED_TRACE(count.names());
            EXPECT_EQ(dir.get("up.txt"), kNew);
            EXPECT_EQ(modeOf(dir.path("up.txt")), r.mode);
            EXPECT_EQ(dir.listing(), r.old ? "up.old up.txt" : "up.txt");
            if (r.old) {
                EXPECT_EQ(dir.get("up.old"), kOld) << "the old version is kept";
            }
        }
        ASSERT_GT(calls, 5);
        for (int failAt = 0; failAt < calls; ++failAt) {
            SCOPED_TRACE("the call that fails: " + std::to_string(failAt));
            ScratchDir dir;
            if (r.old) {
                dir.put("up.txt", kOld);
                fs::permissions(dir.path("up.txt"), fs::perms(0644));
            }
            const std::string target = dir.path("up.txt");
            auto check = [&](const std::string& call) {
                SCOPED_TRACE("stopped before a call of " + call);
                const std::string now = dir.exists("up.txt") ? dir.get("up.txt") : "-";
                EXPECT_TRUE(now == (r.old ? kOld : "-") || now == kNew) << now;
                if (dir.exists("up.dnl")) {
                    EXPECT_EQ(modeOf(dir.path("up.dnl")), r.mode)
                        << "the copy has its final bits while it is written";
                }
                // A backup made by copying is whole only once closed; a link is whole at once.
                if (r.links && dir.exists("up.old")) {
                    EXPECT_EQ(dir.get("up.old"), kOld);
                }
            };
            int result;
            {
                FaultInjector faults(check, failAt, r.links);
                result = download(target, r.mode);
                check("nothing: the end");
            }
            EXPECT_FALSE(dir.exists("up.dnl")) << "the copy goes with the download";
            if (result == 1) {
                EXPECT_EQ(dir.get("up.txt"), kNew);
                EXPECT_EQ(modeOf(target), r.mode);
            } else {
                EXPECT_EQ(dir.exists("up.txt") ? dir.get("up.txt") : "-", r.old ? kOld : "-")
                    << "a download that failed leaves the old file";
            }
        }
    }
}

namespace {
// users.ini in a folder of its own, the working directory while the test runs.
class UsersIni : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(m_back, sizeof m_back), nullptr);
        ASSERT_EQ(chdir(m_dir.root().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(m_back), 0); }
    // What the client does when a player asks for his password to be remembered.
    static int remember() {
        Param p;
        p.nickname = "dora";
        p.password = "dorapw";
        return p.addUser();
    }
    ScratchDir m_dir;
    char m_back[4096] = {};
};
} // namespace

TEST_F(UsersIni, ARewriteStoppedOrFailingAtAnyCallLeavesTheOldFileOrTheNewOne) {
    UsualUmask usual;
    struct Row {
        std::string old;
        const char* why;
    } rows[] = {
        {"[default]\n  nickname=ALF\n[users]\n  ALF=ALFPASS\n", "a clean file"},
        {"[default]\n  nickname=ALF\n[users]\n  ALF=ALFPASS\n  9=X\n",
         "a file that did not read cleanly, kept as users.bak first"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        Diagnostics quiet;
        // The file as shipped long ago: readable by all, with a password in it.
        m_dir.put("users.ini", r.old);
        fs::permissions("users.ini", fs::perms(0644));
        int calls = 0;
        std::string saved;
        {
            FaultInjector count([](const std::string&) {}, -1);
            ASSERT_EQ(remember(), 0);
            calls = count.calls();
        }
        saved = m_dir.get("users.ini");
        ASSERT_NE(saved.find("DORA=DORAPW"), std::string::npos) << saved;
        EXPECT_EQ(modeOf("users.ini"), 0600u);
        ASSERT_GT(calls, 4);
        for (int failAt = 0; failAt < calls; ++failAt) {
            SCOPED_TRACE("the call that fails: " + std::to_string(failAt));
            for (const auto& entry : fs::directory_iterator(m_dir.root())) fs::remove(entry);
            m_dir.put("users.ini", r.old);
            fs::permissions("users.ini", fs::perms(0644));
            auto check = [&](const std::string& call) {
                SCOPED_TRACE("stopped before a call of " + call);
                const std::string now = m_dir.exists("users.ini") ? m_dir.get("users.ini") : "-";
                EXPECT_TRUE(now == r.old || now == saved) << now;
                for (const auto& entry : fs::directory_iterator(m_dir.root())) {
                    const std::string name = entry.path().filename().string();
                    if (name == "users.ini" && now == r.old) continue; // as it was before
                    EXPECT_EQ(modeOf(entry.path().string()) & 077, 0u)
                        << name << " is readable by others";
                }
            };
            int result;
            {
                FaultInjector faults(check, failAt);
                result = remember();
                check("nothing: the end");
            }
            EXPECT_FALSE(m_dir.exists("users.tmp")) << "no copy is left behind";
            if (result == 0) {
                EXPECT_EQ(m_dir.get("users.ini"), saved);
                EXPECT_EQ(modeOf("users.ini"), 0600u);
            } else {
                EXPECT_EQ(m_dir.get("users.ini"), r.old);
            }
        }
    }
}
