// The end-to-end runs: the real client program, headless under a script, against the real
// test service program over the emulated modem and terminal server. Each run gets a folder of
// its own with the built resources and the sample settings, and a service on a port of its
// own that the terminal server is told to use.
#pragma once
#include "tests/support/scripted_program.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace clientrun {

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

const char* const kPlayers = "ALF,ALFPASS\nBETTY,BETTYPW\n";

// vk_testservice on a port the system picks, telling what it received on its error stream.
class Service {
  public:
    Service(const std::string& dir, std::vector<std::string> options)
        : m_log(dir + "/service.log") {
        put(dir + "/players.txt", kPlayers);
        options.insert(options.begin(),
                       {"--port=0", "--verbose", "--players=" + dir + "/players.txt"});
        m_pid = testscript::spawn_scripted_program(
            std::string(VK_BINARY_DIR) + "/peers/vk_testservice", "/dev/null", m_log, options);
        const std::string mark = "listening on 127.0.0.1:";
        for (int i = 0; i < 500 && m_port == 0; ++i) {
            std::string text = slurp(m_log);
            size_t at = text.find(mark);
            if (at != std::string::npos && text.find('\n', at) != std::string::npos)
                m_port = std::atoi(text.c_str() + at + mark.size());
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Service() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            int status = 0;
            (void)waitpid(m_pid, &status, 0);
        }
    }
    int port() const { return m_port; }
    // What the service wrote so far: a line per message and registry packet received.
    std::string log() const { return slurp(m_log); }
    bool waitFor(const std::string& text, int ms) const {
        for (int waited = 0; waited < ms; waited += 10) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

  private:
    std::string m_log;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A folder of the run's own, the working directory while it stands, and the client started in
// it. The fixture below is one; a table builds one for each row, so that no row runs on what
// the one before it left.
class Client {
  public:
    // The folder is named for the test, and for the row when there is one.
    explicit Client(const std::string& row = "") {
        dir = (std::filesystem::temp_directory_path() /
               ("vk_client_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                (row.empty() ? "" : "_" + row)))
                  .string();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string run = std::string(VK_BINARY_DIR) + "/run/";
        const std::string samples = std::string(VK_SOURCE_DIR) + "/assets/run/";
        for (const char* f : {"vornakel.res", "vornakel.pal"})
            std::filesystem::copy_file(run + f, dir + "/" + f);
        for (const char* f : {"vornakel.ini", "users.ini", "game.dat"})
            std::filesystem::copy_file(samples + f, dir + "/" + f);
        enter();
    }
    // A failed test leaves its folder to be looked at.
    ~Client() {
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    void enter() { ASSERT_EQ(chdir(dir.c_str()), 0); }
    std::vector<std::string> env(const Service& service, std::vector<std::string> more = {}) {
        more.push_back("VK_PC_TCP_PORT=" + std::to_string(service.port()));
        return more;
    }
    pid_t start(const std::string& script, const std::vector<std::string>& environment) {
        put(dir + "/run.vks", script);
        return testscript::spawn_scripted_program(std::string(VK_BINARY_DIR) + "/run/client",
                                                  dir + "/run.vks", dir + "/client.err",
                                                  {"-cvec", "96"}, environment);
    }
    int finish(pid_t pid) {
        return testscript::wait_scripted_program(pid, dir + "/client.err", &errors);
    }
    int run(const std::string& script, const std::vector<std::string>& environment) {
        return finish(start(script, environment));
    }
    testscript::Screenshot shot(const char* name) {
        testscript::Screenshot s;
        EXPECT_TRUE(testscript::read_screenshot(dir + "/" + name, &s)) << name;
        return s;
    }

    std::string dir;
    std::string errors;
};

class ClientRun : public ::testing::Test, protected Client {};

} // namespace clientrun
