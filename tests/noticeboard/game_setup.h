// Two players who play the demonstration's Chess end to end: the fixture's own folder is
// ALF's, with the stand-in games as every build makes them; DORA's holds her game while it
// runs, until the test lets it go. One test service with both players and the demonstration's
// games traces both players' runs, ALF's as the first line's.
#pragma once
#include "tests/screens/client_run.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace gamesetup {

class GameRun : public clientrun::ClientRun {
  protected:
    void TearDown() override {
        // A game still held is let go, so that nothing outlives the test.
        if (!m_hold.empty()) {
            const int fd = ::open(m_hold.c_str(), O_RDWR | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        if (m_release >= 0) ::close(m_release);
        for (pid_t pid : {m_alf, m_dora, m_edgar})
            if (pid > 0 && ::kill(pid, 0) == 0) {
                ::kill(pid, SIGTERM);
                int status = 0;
                (void)waitpid(pid, &status, 0);
            }
        m_service.reset();
        ClientRun::TearDown();
    }

    // The service, with the demonstration's games (Chess is of kind 'N': the game has the line)
    // and no proposal yet; ALF's folder gets the stand-in games. With a third player, EDGAR,
    // his line is the third and traced as his.
    clientrun::Service& startService(bool withEdgar = false) {
        std::ifstream demo(VK_SOURCE_DIR "/assets/demo/tables.txt");
        std::string games;
        for (std::string line; std::getline(demo, line);)
            if (line.rfind("rgame ", 0) == 0) games += line + "\n";
        EXPECT_NE(games.find("name=Chess;"), std::string::npos);
        clientrun::put(dir + "/game-players.txt", std::string("ALF,ALFPASS\nDORA,DORAPW\n") +
                                                      (withEdgar ? "EDGAR,EDGARPW\n" : ""));
        clientrun::put(dir + "/game-tables.txt", games);
        m_service = std::make_unique<clientrun::Service>(
            dir, std::vector<std::string>{"--players=" + dir + "/game-players.txt",
                                          "--tables=" + dir + "/game-tables.txt",
                                          withEdgar ? "--trace-nick=ALF,DORA,EDGAR"
                                                    : "--trace-nick=ALF,DORA"});
        std::filesystem::copy(VK_BINARY_DIR "/run/games", dir + "/games",
                              std::filesystem::copy_options::recursive);
        return *m_service;
    }
    clientrun::Service& service() { return *m_service; }

    // DORA's folder: her password stored, and a Chess program text that holds her game until
    // release(), with any more words for the stand-in game. Her game's folder, with its program
    // or (withProgram false) without it yet.
    std::string holdGame(clientrun::Client& dora, bool withProgram, const std::string& more = "") {
        clientrun::put(dora.dir + "/users.ini",
                       "[default]\n  nickname=DORA\n[users]\n  DORA=DORAPW\n");
        std::string ini = clientrun::slurp(dora.dir + "/vornakel.ini");
        const std::string sample = "Chess=games\\chess,chess.exe\n";
        EXPECT_NE(ini.find(sample), std::string::npos);
        if (ini.find(sample) != std::string::npos)
            ini.replace(ini.find(sample), sample.size(),
                        "Chess=games\\chess,chess.exe hold=release" + more + "\n");
        clientrun::put(dora.dir + "/vornakel.ini", ini);
        const std::string game = dora.dir + "/games/chess";
        std::filesystem::create_directories(game);
        if (withProgram) putProgram(game);
        m_hold = game + "/release";
        EXPECT_EQ(::mkfifo(m_hold.c_str(), 0600), 0);
        return game;
    }
    static void putProgram(const std::string& game) {
        std::filesystem::copy_file(VK_BINARY_DIR "/run/games/chess/chess.exe", game + "/chess.exe");
    }
    // Waits until the held game has started in its folder, or a client has ended.
    bool running(const std::string& game) {
        const std::string out = game + "/game.out";
        return clientrun::waitOnFile(game, 120000,
                                     [&] {
                                         return std::filesystem::exists(out) ||
                                                ::kill(m_dora, 0) != 0 || ::kill(m_alf, 0) != 0;
                                     }) &&
               std::filesystem::exists(out);
    }
    // Lets the held game end.
    void release() {
        m_release = ::open(m_hold.c_str(), O_RDWR);
        ASSERT_GE(m_release, 0);
    }
    // Waits for a client's end: its exit code.
    int ended(pid_t& pid, clientrun::Client& who, const char* name) {
        const int code = testscript::wait_scripted_program(
            pid, who.dir + "/client.err", &who.errors, std::string(name) + "'s client", 110);
        pid = -1;
        return code;
    }
    // DORA's client, ended, went its usual way out after her game: her trace closes the screens
    // after her play, and the service let her line go, which ALF hears.
    static void expectHerHangUpAfterHerGame(const std::string& doraTrace,
                                            const clientrun::Client& alf,
                                            const std::string& alfTrace, int waitMs) {
        const std::string saw = clientrun::slurp(doraTrace);
        ASSERT_NE(saw.find("~Root"), std::string::npos) << saw;
        EXPECT_LT(saw.find("\nAplay["), saw.find("~Root")) << saw;
        EXPECT_TRUE(clientrun::waitOnFile(alf.dir, waitMs, [&] {
            return clientrun::slurp(alfTrace).find("Aleft[0,0][1002,DORA,") != std::string::npos;
        })) << clientrun::slurp(alfTrace);
    }

    pid_t m_alf = -1, m_dora = -1, m_edgar = -1;

  private:
    std::unique_ptr<clientrun::Service> m_service;
    std::string m_hold; // the named pipe DORA's game waits on
    int m_release = -1; // held open, it lets her game end
};

} // namespace gamesetup
