/*
 * Plays a Hayes modem between the chip and a simulated server. Bytes given to send build a command
 * line or, when online, go to the server; recv gives the modem's own text first, then the
 * server's. Connected and online are separate states: an escape leaves the call up while commands
 * are typed, and O goes back to it. Time moves only in tick, which ends escapes, ringing and
 * carrier waits, so those need tick to be called regularly.
 */
#include "platform/modem.h"

#include <cctype>
#include <cstdio>

namespace {
constexpr size_t kModemLineLimit = 255;
// S-registers the modem keeps: 2 escape character, 3 carriage return, 4 line feed, 5
// backspace, 7 seconds to wait for carrier, 12 escape guard time in fiftieths of a second.
constexpr int kEscape = 2, kCr = 3, kLf = 4, kBs = 5, kCarrierWait = 7, kGuard = 12;

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string trim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}
} // namespace

// Case and outer blanks do not matter, but the words inside must match exactly. On failure out is
// left as it was.
bool parse_dial_result(const std::string& name, DialResult* out) {
    static const struct {
        const char* name;
        DialResult result;
    } names[] = {{"CONNECT", DialResult::Connect},      {"BUSY", DialResult::Busy},
                 {"NO CARRIER", DialResult::NoCarrier}, {"NO DIAL TONE", DialResult::NoDialTone},
                 {"SILENT", DialResult::Silent},        {"UNHEARD", DialResult::Unheard},
                 {"NO PROMPT", DialResult::NoPrompt}};
    std::string key = upper(trim(name));
    for (const auto& n : names) {
        if (key == n.name) {
            *out = n.result;
            return true;
        }
    }
    return false;
}

Modem::Modem() {
    reset();
}

// Restores registers, echo and the DTR mode only. The call, queued output and dial results stay,
// so a caller that wants the line dropped calls hang_up as well.
void Modem::reset() {
    for (uint8_t& s : m_s) s = 0;
    m_s[kEscape] = '+';
    m_s[kCr] = 13;
    m_s[kLf] = 10;
    m_s[kBs] = 8;
    m_s[kCarrierWait] = 50;
    m_s[kGuard] = 50;
    m_echo = true;
    m_dtr_mode = 2;
}

void Modem::set_dial_results(const std::string& number, std::vector<DialResult> results) {
    m_results[number] = std::move(results);
    // A new list starts again from its first result, however many calls the number has had.
    m_used[number] = 0;
}

// Entries are separated by commas and results by slashes: "555=busy/connect,*=no carrier" makes
// 555 busy once and then connect, and other numbers fail. Blank entries are skipped. Each entry is
// stored as soon as it is read, so those before a bad one remain in force when this returns false.
bool Modem::set_dial_script(const std::string& script) {
    size_t pos = 0;
    while (pos < script.size()) {
        size_t end = script.find(',', pos);
        if (end == std::string::npos) end = script.size();
        std::string entry = script.substr(pos, end - pos);
        pos = end + 1;
        if (trim(entry).empty()) continue;
        size_t eq = entry.find('=');
        if (eq == std::string::npos) return false;
        std::string number = trim(entry.substr(0, eq));
        std::vector<DialResult> results;
        std::string rest = entry.substr(eq + 1);
        size_t p = 0;
        // The test includes the end of the string, so an empty list or a trailing slash yields an
        // empty name, which is refused.
        while (p <= rest.size()) {
            size_t slash = rest.find('/', p);
            if (slash == std::string::npos) slash = rest.size();
            DialResult r;
            if (!parse_dial_result(rest.substr(p, slash - p), &r)) return false;
            results.push_back(r);
            p = slash + 1;
        }
        if (number.empty()) return false;
        set_dial_results(number, std::move(results));
    }
    return true;
}

uint8_t Modem::status() {
    return uint8_t(kLineCts | kLineDsr | (m_connected ? kLineDcd : 0));
}

void Modem::result(const char* word) {
    std::string text = std::string("\r\n") + word + "\r\n";
    m_out.insert(m_out.end(), text.begin(), text.end());
}

// Ends a call in whatever stage it is, ringing included. It reports nothing and leaves m_out and
// m_line alone, so the caller chooses the result word or clears them.
void Modem::hang_up() {
    m_server.hangup();
    m_connected = false;
    m_online = false;
    m_dialling = false;
    m_answer_due = false;
    m_plus = 0;
}

void Modem::set_control(bool dtr, bool rts) {
    (void)rts;
    // Only the fall of DTR acts. Mode 2 hangs up, mode 1 returns to commands with the call still
    // up, and mode 0 ignores it.
    if (m_dtr && !dtr && m_dtr_mode == 2) {
        // The computer let go of the line: hang up and forget what it was typing.
        hang_up();
        m_line.clear();
        m_out.clear();
    } else if (m_dtr && !dtr && m_dtr_mode == 1) {
        m_online = false;
        m_plus = 0;
    }
    // Raising DTR again ends the period in which send counts bytes written after a lost call.
    if (!m_dtr && dtr) m_dropped = false;
    m_dtr = dtr;
}

void Modem::tick(uint64_t now_ms) {
    m_now = now_ms;
    if (m_connected) m_server.tick();
    // The register counts fiftieths of a second, 20 ms each: the default 50 is 1000 ms.
    uint64_t guard = uint64_t(m_s[kGuard]) * 20u;
    // The closing silence can only be seen by time passing, so the escape is completed here and
    // not in send, where another byte would have reset the count.
    if (m_online && m_plus == 3 && m_now - m_last_tx >= guard) {
        m_online = false;
        m_plus = 0;
        m_escapes.push_back({m_plus_quiet, m_lines.size()});
        result("OK");
    }
    // A far end that has gone may have left bytes behind; the call stays up until they are read,
    // so the last text comes before NO CARRIER.
    if (m_connected && !m_server.alive() && !m_server.has_output()) {
        hang_up();
        result("NO CARRIER");
        m_dropped = true;
    }
    if (m_dialling && m_now >= m_dial_ends) {
        // One deadline serves two waits. With an answer due it is the end of the ringing; without
        // one the wait for carrier has run out.
        if (m_answer_due) {
            // Cleared before answer, which does not clear it for a call that connects; left set,
            // the next byte sent would hang up.
            m_dialling = false;
            m_answer_due = false;
            answer(m_answer);
        } else {
            hang_up();
            result("NO CARRIER");
        }
    }
}

bool Modem::send(uint8_t byte) {
    if (!m_dtr) ++m_without_dtr;
    if (m_dropped) ++m_after_drop;
    if (m_online) {
        // Escape: guard time of silence, three escape characters close together, guard again.
        uint64_t guard = uint64_t(m_s[kGuard]) * 20u;
        // After a fresh connection nothing has been sent yet, and that counts as enough silence
        // for a first escape character.
        uint64_t quiet = m_have_tx ? m_now - m_last_tx : guard;
        // The first character needs the guard time before it, the next two must each follow in
        // less. With a guard of 1000 ms, a pause of 1200 and then gaps of 100 and 100 bring m_plus
        // to 3; a fourth escape character sets it back to 0.
        if (byte == m_s[kEscape] && m_plus < 3 && (m_plus == 0 ? quiet >= guard : quiet < guard)) {
            if (m_plus == 0) m_plus_quiet = quiet;
            ++m_plus;
        } else
            m_plus = 0;
        // Escape characters are passed on as data too. A refused byte leaves m_last_tx alone, so
        // silence is still measured from the last byte accepted.
        if (!m_server.from_modem(byte)) {
            m_plus = 0;
            return false;
        }
        m_last_tx = m_now;
        m_have_tx = true;
        return true;
    }
    // Command bytes are timed as well, so after O the guard time runs from the last byte of the
    // command.
    m_last_tx = m_now;
    m_have_tx = true;
    if (m_dialling) {
        // Any key while the number rings gives up the call.
        hang_up();
        // The byte that breaks off the call is used up: it is neither echoed nor added to the
        // command line.
        result("NO CARRIER");
        return true;
    }
    if (m_echo) m_out.push_back(byte);
    if (byte == m_s[kCr]) {
        std::string line;
        line.swap(m_line);
        execute(line);
    } else if (byte == m_s[kBs] || byte == 127) {
        if (!m_line.empty()) m_line.pop_back();
    } else if (byte != m_s[kLf] && m_line.size() < kModemLineLimit) {
        // Characters past the limit are dropped, though they have already been echoed, and the
        // line still runs at its carriage return.
        m_line.push_back(char(byte));
    }
    return true;
}

bool Modem::recv(uint8_t* byte) {
    // The modem's text goes first, so CONNECT is read before anything the server says. Off line,
    // the server is not asked for bytes at all.
    if (!m_out.empty()) {
        *byte = m_out.front();
        m_out.pop_front();
        return true;
    }
    if (!m_online) return false;
    return m_server.to_modem(byte);
}

// Runs the commands of a line from left to right. Those before an error have already taken effect,
// while register values asked for are held in query and dropped with it. D and O end the line and
// give their own result; otherwise one OK answers the whole line.
void Modem::execute(const std::string& raw) {
    std::string line = trim(raw);
    if (line.empty()) return;
    // Recorded before the AT is looked for, so refused lines are kept too.
    m_lines.push_back(line);
    // The command begins at its AT: what came before it (a port's leftovers, line noise) is
    // skipped.
    const size_t at = upper(line).find("AT");
    if (at == std::string::npos) {
        result("ERROR");
        return;
    }
    line.erase(0, at);
    std::string query;
    size_t i = 2;
    // Reads the digits at i and moves past them. Without a digit it returns the fallback and i
    // stays, so a bare E means E0, while S passes -1 to notice a missing number.
    auto number = [&](int fallback) {
        if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return fallback;
        int v = 0;
        while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
            v = v * 10 + (line[i++] - '0');
        return v;
    };
    while (i < line.size()) {
        char c = char(std::toupper(static_cast<unsigned char>(line[i++])));
        if (c == ' ') continue;
        switch (c) {
        case 'D':
            dial(line.substr(i));
            return;
        case 'E':
            m_echo = number(0) != 0;
            break;
        case 'H':
            // A bare H counts as H0; other values leave the call alone.
            if (number(0) == 0) hang_up();
            break;
        case 'O':
            // The number is read only to step over it.
            number(0);
            if (!m_connected) {
                result("NO CARRIER");
                return;
            }
            m_online = true;
            result("CONNECT");
            return;
        case 'Z':
            number(0);
            hang_up();
            reset();
            break;
        case 'S': {
            int reg = number(-1);
            // The register must be in range before it indexes m_s, and something must follow the
            // number. S7=30 gives reg 7 and then stores 30; S7? with 50 stored adds "050" to the
            // query.
            if (reg < 0 || reg >= 100 || i >= line.size()) {
                result("ERROR");
                return;
            }
            if (line[i] == '?') {
                ++i;
                char text[8];
                std::snprintf(text, sizeof text, "%03d", m_s[reg]);
                query += std::string("\r\n") + text;
            } else if (line[i] == '=') {
                ++i;
                int v = number(-1);
                if (v < 0 || v > 255) {
                    result("ERROR");
                    return;
                }
                m_s[reg] = uint8_t(v);
            } else {
                result("ERROR");
                return;
            }
            break;
        }
        case '&':
        case '\\':
        case '%':
            if (i >= line.size() || !std::isalpha(static_cast<unsigned char>(line[i]))) {
                result("ERROR");
                return;
            }
            // The index still points at the letter here; the shared step below moves past it and
            // its number.
            if (c == '&' && std::toupper(static_cast<unsigned char>(line[i])) == 'F') reset();
            if (c == '&' && std::toupper(static_cast<unsigned char>(line[i])) == 'D') {
                ++i;
                // A bare &D is mode 0, so a later fall of DTR is ignored.
                const int mode = number(0);
                if (mode > 3) {
                    result("ERROR");
                    return;
                }
                m_dtr_mode = mode == 3 ? 2 : mode; // &D3 would reset too: here it hangs up
                break;
            }
            ++i;
            number(0);
            break;
        case '+':
            i = line.size(); // extended commands are taken as given
            break;
        default:
            // Digits or punctuation where a command letter belongs end the line with ERROR.
            if (!std::isalpha(static_cast<unsigned char>(c))) {
                result("ERROR");
                return;
            }
            number(0); // settings of speaker, result form, dialling and so on need no action
            break;
        }
    }
    if (!query.empty()) m_out.insert(m_out.end(), query.begin(), query.end());
    result("OK");
}

// Strips the dialling marks to get the key for the results table: "T9,12-34" becomes "9,1234". A
// number given to set_dial_results must therefore be written without blanks, hyphens or brackets
// to match.
void Modem::dial(const std::string& rest) {
    std::string number;
    bool stay = false;
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        char u = char(std::toupper(static_cast<unsigned char>(c)));
        // T or P is a dialling mode only as the very first character; later it is kept as part of
        // the number.
        if (i == 0 && (u == 'T' || u == 'P')) continue;
        if (c == ';') {
            stay = true;
            break;
        }
        if (c == ' ' || c == '-' || c == '(' || c == ')') continue;
        number.push_back(c);
    }
    // Every attempt is recorded with its speed, also one refused below because a call is already
    // up.
    m_dialled.push_back(number);
    m_dial_speeds.push_back(m_speed);
    if (!m_log.empty()) {
        if (FILE* log = std::fopen(m_log.c_str(), "a")) {
            std::fprintf(log, "dial %s at %ld\n", number.c_str(), m_speed);
            std::fclose(log);
        }
    }
    if (m_connected) {
        result("ERROR");
        return;
    }
    // A semicolon asks to stay in command state, so no call is placed and no scripted result is
    // used up.
    if (stay) {
        result("OK");
        return;
    }
    DialResult chosen = DialResult::Connect;
    auto it = m_results.find(number);
    if (it == m_results.end()) it = m_results.find("*");
    if (it != m_results.end() && !it->second.empty()) {
        // The count belongs to the entry found, so all numbers that fall back to "*" share one
        // sequence.
        size_t& used = m_used[it->first];
        // The last result repeats: with two in the list, the third call gets the second again.
        chosen = it->second[used < it->second.size() ? used : it->second.size() - 1];
        ++used;
    }
    // A silent call skips the ringing because answer sets its own, longer or shorter, wait for
    // carrier. With no ring time the others are answered within this command.
    if (m_ring_ms > 0 && chosen != DialResult::Silent) {
        m_dialling = true;
        m_answer_due = true;
        m_answer = chosen;
        m_dial_ends = m_now + m_ring_ms;
        return;
    }
    answer(chosen);
}

void Modem::answer(DialResult answer) {
    switch (answer) {
    case DialResult::Connect:
    case DialResult::Unheard:
    case DialResult::NoPrompt:
        m_connected = true;
        m_online = true;
        m_plus = 0;
        // Lets an escape typed first thing in the new call count as preceded by silence.
        m_have_tx = false;
        // An unheard call is up and online like the others, but the word CONNECT is never queued.
        if (answer != DialResult::Unheard) result("CONNECT");
        m_server.start(answer != DialResult::NoPrompt);
        break;
    case DialResult::Busy:
        result("BUSY");
        break;
    case DialResult::NoCarrier:
        result("NO CARRIER");
        break;
    case DialResult::NoDialTone:
        result("NO DIAL TONE");
        break;
    case DialResult::Silent:
        m_dialling = true;
        // The register holds seconds: the default 50 sets the deadline 50000 ms ahead. No answer
        // is due, so tick then hangs up with NO CARRIER.
        m_dial_ends = m_now + uint64_t(m_s[kCarrierWait]) * 1000u;
        break;
    }
}

int Modem::lend_fd() {
    return m_connected ? m_server.relay_fd() : -1;
}

void Modem::let_go() {
    if (m_connected) m_server.let_go();
}

bool Modem::ready() {
    // Follows recv: the server's bytes count only while online, since recv would not give them
    // otherwise.
    return !m_out.empty() || (m_online && m_server.ready());
}

void Modem::wait_for(PcWaitSet& set) {
    // The modem keeps milliseconds and the factor makes them nanoseconds. Both deadlines here are
    // those tick tests, so a new timed state in tick needs one here too.
    if (m_dialling) pc_wait_due(set, m_dial_ends * 1'000'000u);
    if (m_online && m_plus == 3)
        pc_wait_due(set, (m_last_tx + uint64_t(m_s[kGuard]) * 20u) * 1'000'000u);
    if (!m_connected) return;
    // A call whose far end has gone is hung up at the next tick.
    if (!m_server.alive() && !m_server.has_output()) {
        // The same test as in tick, so the wait ends at once and tick can report the loss.
        pc_wait_now(set);
        return;
    }
    m_server.wait_for(set);
}
