#include "config/Param.h"

#include "base/log.h"
#include "config/DatFile.h"
#include "config/IniFile.h"
#include "config/parse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

const char* const paramVersion = "  V1.4d";

namespace {
const char* const kIniName = "vornakel.ini";
const char* const kGameName = "game.dat";
const char* const kUsersName = "users.ini";

ParamDsrHook g_dsrHook = nullptr;
ParamHostHook g_hostHook = nullptr;

// Both the console and the log: the log is the null device until a traced log-on, and a
// configuration that silently keeps its defaults would dial the wrong line.
int report(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    logStream << what << std::endl;
    return -1;
}

int missing(const char* section, const char* key) {
    char text[128];
    std::snprintf(text, sizeof text, "%s: [%s] %s missing or invalid", kIniName, section, key);
    return report(text);
}

// A whole text as a number in the given base (0: C notation); false for anything else.
bool parseNumber(const char* text, int base, int32_t& out) {
    if (!text || !*text) return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, base);
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// The number at the start of a text in the given base (0: C notation), as strtol reads it:
// leading blanks and trailing text are allowed, no digits at all is 0.
int32_t leadingNumber(const char* text, int base) {
    errno = 0;
    long value = std::strtol(text, nullptr, base);
    if (errno != 0 || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

// Only a to z change: the client writes nicknames and passwords this way everywhere.
void upcase(String& s) {
    std::string text(s.c_str());
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    s = text.c_str();
}

// users.ini holds passwords: the rewrite, its temporary copy and any backup are the owner's
// alone from the moment each exists, also when the old file was readable by others.
int writeUsers(IniFile& ini) {
    ini.setPermissions(0600);
    return ini.write() == 0 ? 0 : -1;
}

// Whether something other than blanks follows the path's last backslash: the program.
bool namesProgram(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    for (const char* p = slash ? slash + 1 : path; *p; ++p) {
        if (*p != ' ') return true;
    }
    return false;
}

int setUsersValue(const char* section, const char* key, const char* value, bool onlyExisting) {
    IniFile ini(kUsersName);
    if (ini.read() != 0) {
        std::fprintf(stderr, "%s\n", ini.message());
        return -1;
    }
    if (onlyExisting && !ini.hasKey(section, key)) return 0;
    if (ini.setString(section, key, 0, value) < 0) return -1;
    // The screens say only that the save failed; why (a full disk, a file grown too long to
    // be read again) goes where the read's own failures go.
    if (writeUsers(ini) != 0) {
        std::fprintf(stderr, "%s\n", ini.message());
        return -1;
    }
    return 0;
}
} // namespace

int GameEntry::compareItems(const void* a, const void* b) {
    const GameEntry* x = *static_cast<GameEntry* const*>(a);
    const GameEntry* y = *static_cast<GameEntry* const*>(b);
    return std::strcmp(x->name.c_str(), y->name.c_str());
}

int GameEntry::compareKey(const void* key, const void* item) {
    const GameEntry* k = static_cast<const GameEntry*>(key);
    const GameEntry* e = static_cast<const GameEntry*>(item);
    return std::strcmp(k->name.c_str(), e->name.c_str());
}

int32_t GameList::find(const GameEntry& key) const {
    return PtrList<GameEntry>::find(key, GameEntry::compareKey);
}

Param::Param() = default;

void Param::setDsrHook(ParamDsrHook hook) {
    g_dsrHook = hook;
}

void Param::setHostHook(ParamHostHook hook) {
    g_hostHook = hook;
}

int Param::read() {
    version = paramVersion;
    IniFile ini(kIniName);
    if (ini.read() != 0) {
        char text[300];
        std::snprintf(text, sizeof text, "Unable to read %s: %s", kIniName, ini.message());
        return report(text);
    }
    String value;
    if (ini.getString("comms", "detect_dsr", 0, value) == 0) {
        detectDsr = value;
        int32_t on = strcasecmp(value.c_str(), "YES") == 0 ? 1 : 0;
        if (g_dsrHook) g_dsrHook(on);
    }
    String host;
    if (ini.getString("comms", "ip_address", 0, value) == 0) {
        ipAddress = value;
        host = value;
        if (g_hostHook) g_hostHook(value.c_str());
    }
    if (ini.getString("display", "video", 0, value) == 0) {
        video = value;
        mode = std::strcmp(value.c_str(), "_SVRES256COLOR") == 0 ? 0x103 : 0x101;
    } else {
        mode = 0x101;
    }
    (void)ini.getString("display", "SVGATYPE", 0, value); // looked up; the mode ignores it
    logStream << "server_addr(" << host.c_str() << ")" << std::endl;

    if (ini.getString("locale", "TZ", 0, value) == 0) {
        tz = value;
        if (setenv("TZ", value.c_str(), 0) != 0) {
            logStream << "setenv(TZ, " << value.c_str() << ", 0) failed" << std::endl;
        }
    }

    if (ini.getString("comms", "port", 0, value) != 0) return missing("comms", "port");
    static const char* const ports[] = {"COM1", "COM2", "COM3", "COM4"};
    int32_t number = 0;
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(value.c_str(), ports[i]) == 0) number = i + 1;
    }
    if (number == 0) return missing("comms", "port");
    port = number;

    if (ini.getString("comms", "speed", 0, value) != 0 || !parseNumber(value.c_str(), 10, number)) {
        return missing("comms", "speed");
    }
    speed = number;

    // Optional, and read as the setup program leaves them: empty means the port's default,
    // and whatever is not a number reads as 0 rather than losing the rest of the file.
    irq = 0;
    addr = 0;
    if (ini.getString("comms", "addr", 0, value) == 0) addr = leadingNumber(value.c_str(), 0);
    if (ini.getString("comms", "irq", 0, value) == 0) irq = leadingNumber(value.c_str(), 10);

    if (ini.getString("modem", "init", 0, value) != 0) return missing("modem", "init");
    modemInit = value;
    timeout = 0;
    if (ini.getString("dial", "prefix", 0, value) != 0) return missing("dial", "prefix");
    dialPrefix = value;
    if (ini.getString("dial", "number", 0, value) != 0) return missing("dial", "number");
    dialNumber = value;

    DatFile dat(kGameName);
    if (!dat.open()) {
        char text[300];
        std::snprintf(text, sizeof text, "Unable to read %s: %s", kGameName, dat.message());
        return report(text);
    }
    games.clear();
    // The [games] keys by name, the first of a name as a lookup finds it: one lookup a row
    // would make a long game.dat against a long [games] quadratic to read.
    std::unordered_map<std::string, const IniKey*> installed;
    if (const IniSection* section = ini.sectionNamed("games")) {
        for (int32_t k = 0; k < section->keys.count(); ++k) {
            const IniKey* key = section->keys.at(k);
            installed.emplace(key->name.c_str(), key);
        }
    }
    for (;;) {
        int rc = dat.next();
        if (rc < 0) break;
        String name;
        // A row in error still names its game when its first field was read.
        if (!dat.field(0, name)) continue;
        auto found = installed.find(name.c_str());
        if (found == installed.end()) continue;
        const StringList& values = found->second->values;
        String path = values.count() > 0 ? *values.at(0) : String("");
        path += "\\";
        if (values.count() > 1) path += *values.at(1);
        // The launch runs the first word after the path's last backslash. With none there
        // the proposal's parameters, which come from the service, would be run as the
        // program: the game stays listed, with no path, and its launch is refused.
        if (!namesProgram(path.c_str())) {
            logStream << "game " << name.c_str() << " names no program in [games]" << std::endl;
            path = "";
        }
        auto* entry = new GameEntry(name.c_str(), path.c_str());
        if (!appendDoubling(games, entry)) delete entry;
    }
    games.sort();
    if (dat.failed()) {
        char text[128];
        std::snprintf(text, sizeof text, "Unable to read %s", kGameName);
        return report(text);
    }
    return 0;
}

int Param::readUsers() {
    IniFile ini(kUsersName);
    if (ini.read() != 0) {
        std::fprintf(stderr, "%s\n", ini.message());
        return -1;
    }
    String value;
    if (ini.getString("default", "nickname", 0, value) == 0) defaultNickname = value;
    const IniSection* section = ini.sectionNamed("users");
    if (!section) return -1;
    // The passwords are looked up in the keys sorted by name, sorted once: looking every
    // player up again in the file would make a long list of players quadratic to read. The
    // sort keeps the file's order among equal names, so that, as a lookup by name does, a name
    // given twice takes its first key's password.
    std::vector<const IniKey*> keys;
    keys.reserve(size_t(section->keys.count()));
    for (int32_t k = 0; k < section->keys.count(); ++k) keys.push_back(section->keys.at(k));
    auto byName = [](const IniKey* a, const IniKey* b) {
        return std::strcmp(a->name.c_str(), b->name.c_str()) < 0;
    };
    std::stable_sort(keys.begin(), keys.end(), byName);
    // Room first: a list that grows by its fixed step copies itself over and over.
    if (!users.reserve(users.count() + int32_t(keys.size()))) return -1;
    for (const IniKey* key : keys) {
        if (!users.append(key->name)) return -1;
    }
    // The names went in sorted; only players already listed can leave the list out of order.
    bool sorted = true;
    for (int32_t i = 1; i < users.count() && sorted; ++i) {
        sorted = std::strcmp(users.at(i - 1)->c_str(), users.at(i)->c_str()) <= 0;
    }
    if (!sorted) users.sort(String::compareItems);
    if (!passwords.reserve(passwords.count() + users.count())) return -1;
    // Both lists are in name order: one walk down the keys finds every player's first key.
    size_t next = 0;
    for (int32_t i = 0; i < users.count(); ++i) {
        const char* name = users.at(i)->c_str();
        while (next < keys.size() && std::strcmp(keys[next]->name.c_str(), name) < 0) ++next;
        if (next == keys.size() || std::strcmp(keys[next]->name.c_str(), name) != 0) return -1;
        const IniKey* first = keys[next];
        if (first->values.count() == 0) return -1;
        if (!passwords.append(*first->values.at(0))) return -1;
    }
    return 0;
}

int Param::saveDefaultNickname() {
    upcase(nickname);
    return setUsersValue("default", "nickname", nickname.c_str(), false);
}

int Param::addUser() {
    upcase(password);
    upcase(nickname);
    // A nickname that cannot be a key (one that begins with a digit) signs on all the same;
    // only its password is not kept, and the rest of users.ini stays as it was.
    if (!IniFile::validKeyName(nickname.c_str())) return 0;
    return setUsersValue("users", nickname.c_str(), password.c_str(), false);
}

int Param::updateUser() {
    upcase(nickname);
    upcase(password);
    if (!IniFile::validKeyName(nickname.c_str())) return 0; // never stored, so nothing to update
    return setUsersValue("users", nickname.c_str(), password.c_str(), true);
}

void Param::check() const {
    logStream << "Param::check" << '\n';
    logStream << "  ip_address [" << ipAddress.c_str() << "]" << '\n';
    logStream << "  port " << port << '\n';
    logStream << "  speed " << speed << '\n';
    logStream << "  init " << modemInit.c_str() << '\n';
    logStream << "  timeout " << timeout << '\n';
    logStream << "  prefix " << dialPrefix.c_str() << '\n';
    logStream << "  phone " << dialNumber.c_str() << '\n';
    for (int32_t i = 0; i < games.count(); ++i) {
        logStream << "  game " << games.at(i)->name.c_str() << "," << games.at(i)->path.c_str()
                  << '\n';
    }
    logStream << "  default nickname " << defaultNickname.c_str() << '\n';
    for (int32_t i = 0; i < users.count(); ++i) {
        logStream << "  user " << users.at(i)->c_str() << '\n';
    }
    logStream.flush();
}
