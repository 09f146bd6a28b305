// Param: the client's one configuration object. Built from the command line, then
// vornakel.ini with game.dat, then users.ini; the screens read it and change the players'
// part, and three operations write players back to users.ini.
//
// Two values read from vornakel.ini belong to layers above this one (the serial driver's DSR
// switch and the stack description's service host); those layers register where they go with
// setDsrHook and setHostHook.
#pragma once
#include "base/String.h"

#include <cstdint>

struct GameEntry {
    GameEntry(const char* name_, const char* path_) : name(name_), path(path_) {}
    String name;
    String path; // the [games] directory, a backslash, the [games] program

    // By name, byte order (case matters): compareItems for sort, compareKey for find.
    static int compareItems(const void* a, const void* b);
    static int compareKey(const void* key, const void* item);
};

class GameList : public PtrList<GameEntry> {
  public:
    GameList() : PtrList<GameEntry>(10, 10) {}
    using PtrList<GameEntry>::sort;
    void sort() { PtrList<GameEntry>::sort(GameEntry::compareItems); }
    // The index of the first entry named exactly as key's name, or -1.
    int32_t find(const GameEntry& key) const;
};

using ParamDsrHook = void (*)(int32_t detect);
using ParamHostHook = void (*)(const char* host);

// The text "-h" ends the program with, through the fatal path.
extern const char* const paramUsage;

class Param {
  public:
    Param();
    Param(const Param&) = delete;
    Param& operator=(const Param&) = delete;

    // The command line, read before vornakel.ini so that the file's values win.
    void parseArgs(int argc, char** argv);
    // vornakel.ini and game.dat: 0 when every required value was found, -1 at the first one
    // missing or invalid (then reported on the standard error stream and the log).
    [[nodiscard]] int read();
    // users.ini: 0, or -1 when it cannot be read, has no [users], or a player has no value.
    [[nodiscard]] int readUsers();
    // Each rewrites users.ini whole (owner-only permissions); 0 or -1.
    [[nodiscard]] int saveDefaultNickname();
    [[nodiscard]] int addUser();
    [[nodiscard]] int updateUser();
    // The configuration to the log, without passwords.
    void check() const;

    static void setDsrHook(ParamDsrHook hook);
    static void setHostHook(ParamHostHook hook);

    int32_t loginTime = 0;
    int32_t serviceClock = 0;
    int32_t loginClock = 0;
    int32_t serviceYear = 0, serviceMonth = 0, serviceDay = 0;
    int32_t serviceHour = 0, serviceMinute = 0, serviceSecond = 0;
    String video;
    int16_t mode = 0x101;
    String ipAddress;
    String detectDsr;
    int32_t port = 1;
    int32_t speed = 19200;
    int32_t irq = 0;
    int32_t addr = 0;
    String tz;
    String modemInit;
    int32_t timeout = 0;
    String dialPrefix;
    String dialNumber;
    GameList games;
    String defaultNickname;
    String callbackNumber;
    StringArray users;
    StringArray passwords;
    String nickname;
    String password;
    String version;
};

// The client's version text, shown by the about screen.
extern const char* const paramVersion;
