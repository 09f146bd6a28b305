// The competition runs end to end: the real client program, headless under a script, logs ALF
// on to the test service program, follows the welcome page's link to the board and opens the
// clubs and competitions from there. The script waits for what ALF's screens were sent by
// reading his own trace (api.log, switched on by the service for him); every wait has its own
// limit and names what it waited for. A second connection made in the test reads what the
// service holds as another player sees it.
#pragma once
#include "tests/noticeboard/second_connection.h"
#include "tests/screens/client_run.h"

#include <set>
#include <string>
#include <vector>

namespace compe2e {

// A run's script, a step a line.
class Script {
  public:
    Script& click(int x, int y) { return line("click " + xy(x, y)); }
    Script& move(int x, int y) { return line("move " + xy(x, y)); }
    Script& type(const std::string& text) { return line("type " + text); }
    Script& key(const char* name) { return line(std::string("key ") + name); }
    // Until the text stands in the trace after what the last await found.
    Script& await(const std::string& text, int seconds = 30) {
        return line("await " + std::to_string(seconds) + " api.log " + text);
    }
    // Until the text stands in a file of the run's folder, such as one the test writes once
    // another player has done his part.
    Script& awaitFile(const std::string& file, const std::string& text, int seconds = 60) {
        return line("await " + std::to_string(seconds) + " " + file + " " + text);
    }
    // Until an answer has reached the screens: the trace's line that begins with it (its
    // queueing, "A<<K", may come after the queueing of the next answer awaited).
    Script& got(const std::string& answer, int seconds = 30) {
        return await("^" + answer, seconds);
    }
    // The program idle again after what the last step set off: a wait ends once the
    // platform's queues are empty, and a key typed after it is read only when the main loop
    // has taken in what went before.
    Script& settle() { return line("wait 40").key("F12").line("wait 5"); }
    Script& png(const std::string& name) { return line("png " + name); }
    // The error display with this text (a notice or a refusal), its picture taken, and
    // Continue.
    Script& notice(const std::string& text, const std::string& name) {
        await("Mdisperror[").await("][" + text + ",").await("DispError").settle().png(name);
        return click(334, 269).await("~DispError").settle();
    }

    // From the nickname screen through the welcome page and its board link to the board, with
    // the board's first search done.
    Script& toTheBoard() {
        line("wait 3").click(353, 368).await("Welcome", 60).await("displaypage", 60).settle();
        click(160, 198).await("FollowLink: 'vornakel:board' left to the screen");
        return await("~Welcome").await("Board").got("Aclose[0,0][1,").settle();
    }
    // From the board to the competition search screen.
    Script& toClubs() { return click(352, 372).await("Clubs").settle(); }

    std::string text() const { return m_text + "exit 0\n"; }

  private:
    static std::string xy(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
    Script& line(const std::string& l) {
        m_text += l + "\n";
        return *this;
    }
    std::string m_text;
};

// The pixels of a rectangle of a picture, row by row.
inline std::vector<uint32_t> region(const testscript::Screenshot& s, int x, int y, int w, int h) {
    std::vector<uint32_t> out;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) out.push_back(s.px(i, j));
    return out;
}

using clientrun::colours;

// The lines of a list drawn from (x, y) that have text in them.
inline int linesShown(const testscript::Screenshot& s, int x, int y, int w, int lines) {
    using clientrun::kTextLine;
    int shown = 0;
    for (int i = 0; i < lines; ++i)
        shown += colours(s, x, y + kTextLine * i, w, kTextLine).size() > 1 ? 1 : 0;
    return shown;
}

// The rows of a table the service holds, read through a browser as any client reads them:
// the records of one read from the start (as many as one answer carries).
template <class T, int32_t (*Unpack)(const uint8_t*, T*, int32_t)>
std::vector<T> browse(e2e::SecondConnection& who, int32_t fid, const char* path,
                      const std::string& filter) {
    RegPacket open = e2e::packet(Popen);
    open.u.open.fid = fid;
    copyText(open.u.open.name, sizeof open.u.open.name, path);
    copyText(open.u.open.filter, sizeof open.u.open.filter, filter.c_str());
    who.send(open);
    std::vector<T> out;
    if (who.until("Ropen", 20) != "Ropen") return out;
    RegPacket read = e2e::packet(Pread);
    read.u.io.fid = fid;
    read.u.io.count = 2000;
    read.u.io.offset = 0;
    who.send(read);
    if (who.until("Rread", 20) != "Rread") return out;
    const uint8_t* at = who.last.u.io.data;
    for (int32_t left = who.last.u.io.count; left > 0;) {
        T record{};
        const int32_t used = Unpack(at, &record, left);
        if (used <= 0) break;
        out.push_back(record);
        at += used;
        left -= used;
    }
    RegPacket close = e2e::packet(Pclose);
    close.u.fid = fid;
    who.send(close);
    (void)who.until("Rclose", 20);
    return out;
}

// Where things are. The search screen; the type dialog's radios (club, ladder, league,
// knockout) and the membership dialog's; the results' first line and buttons; the forms'
// buttons (the league's stand further right); the tables' continue.
struct At {
    int x, y;
};
constexpr At kTypeArrow{150, 207}, kMemberArrow{150, 239}, kSearch{88, 273}, kNew{88, 298},
    kNoticeboard{88, 326};
constexpr At kTypes[] = {{309, 217}, {309, 247}, {432, 217}, {432, 247}};
constexpr At kYes{394, 217}, kNo{394, 247}, kFilterOk{347, 306};
constexpr At kFirstResult{300, 171}, kResultsContinue{223, 316}, kTable{443, 316},
    kDetails{553, 316};
constexpr At kFormSave{307, 316}, kFormCancel{423, 316}, kLeagueSave{407, 316},
    kLeagueCancel{523, 316};
constexpr At kTableContinue{307, 316};

inline Script& click(Script& s, At at) {
    return s.click(at.x, at.y);
}
// The search's type (an index of kTypes) and membership, each chosen through its dialog.
inline Script& chooseType(Script& s, int type) {
    click(s, kTypeArrow).await("FilterComp").settle();
    click(click(s, kTypes[type]), kFilterOk);
    return s.await("~FilterComp").settle();
}
inline Script& chooseMembership(Script& s, At radio) {
    click(s, kMemberArrow).await("FilterMember").settle();
    click(click(s, radio), kFilterOk);
    return s.await("~FilterMember").settle();
}
// The search of the type and membership chosen, until its browser has closed.
inline Script& search(Script& s, int fid) {
    return click(s, kSearch).got("Aclose[0,0][" + std::to_string(fid) + ",").settle();
}

// A client run against a service with the run's own players and tables.
class CompetitionRun : public clientrun::ClientRun {
  protected:
    // The service, holding the players and tables given, tracing ALF's client; more are the
    // service's own options, such as a delayed line.
    std::unique_ptr<clientrun::Service> serve(const char* players, const char* tables,
                                              std::vector<std::string> more = {}) {
        clientrun::put(dir + "/run-players.txt", players);
        clientrun::put(dir + "/run-tables.txt", tables);
        more.insert(more.begin(), {"--players=" + dir + "/run-players.txt",
                                   "--tables=" + dir + "/run-tables.txt", "--trace-nick=ALF"});
        return std::make_unique<clientrun::Service>(dir, more);
    }
    std::string trace() const { return clientrun::slurp(dir + "/api.log"); }
};

} // namespace compe2e
