/*
 * Turns the test service's command line into a ServiceConfig. Each argument is split at its first
 * equals sign, its name picks a branch, and the value goes through a strict parser that refuses
 * anything it cannot read to the last character. Results are written straight into the config,
 * faults into the LinkFaults inside its session settings. The first argument that fails ends the
 * parse with a message, and what earlier arguments set stays set.
 */
#include "peers/ServiceServer.h"

#include "message/Messages.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Digits alone, within [low, high]: no blanks, no sign, nothing the type cannot hold.
template <class T> bool number(const std::string& text, T low, T high, T& out) {
    // from_chars takes a leading minus for a signed type, so without this check "-0" would pass
    // wherever 0 is allowed.
    if (text.empty() || text[0] < '0' || text[0] > '9') return false;
    T v{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Parsing stops at the first character that is no digit, so "12x" leaves end short of the
    // text's end and is refused. A number too large for T comes back as an error, and out keeps
    // its old value in each of these cases.
    if (error != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return false;
    out = v;
    return true;
}

// Reads comma-separated ordinals, from 1 up, and appends them: "3,5" adds 3 and then 5, and an
// option given twice adds to its first list. Items before a bad one stay in out.
bool list(const std::string& text, std::vector<int>& out) {
    size_t at = 0;
    // The bound includes text.size() so that a trailing comma is noticed: "3," comes round with at
    // = 2, takes an empty item and is refused by number(). An empty text fails the same way.
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        int v = 0;
        if (!number(item, 1, INT_MAX, v)) return false;
        out.push_back(v);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return !out.empty();
}

// IDLE,INTERVAL,COUNT in seconds, each within what the system takes, and the whole in
// milliseconds well within an int: an hour of silence, probes an hour apart, 127 of them.
bool farEnd(const std::string& text, ServiceServer::FarEnd& out) {
    // Without a comma first is npos, and first + 1 wraps to 0; the second search then finds
    // nothing either, and the check below refuses the text.
    const size_t first = text.find(','), second = text.find(',', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    // Filled apart from out, so a bad third part does not leave the first two behind. "60,10,5"
    // gives idle 60, interval 10 and 5 probes; a third comma would fall into the last part, which
    // number() refuses.
    ServiceServer::FarEnd f;
    if (!number(text.substr(0, first), 1, 3600, f.idle_s) ||
        !number(text.substr(first + 1, second - first - 1), 1, 3600, f.interval_s) ||
        !number(text.substr(second + 1), 1, 127, f.probes))
        return false;
    out = f;
    return true;
}

// Kind names as the trace prints them, comma-separated.
bool kinds(const std::string& text, std::vector<uint16_t>& out) {
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        std::string item =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        uint16_t found = 0;
        // There is no table from name to kind, so each kind is asked for its name until one
        // matches. Kind 0 is left out because found uses it for no match, and k is wider than a
        // kind so that it can reach 0x10000 and end the loop.
        for (uint32_t k = 1; k < 0x10000 && !found; ++k) {
            const char* name = messageName(uint16_t(k));
            if (name && item == name) found = uint16_t(k);
        }
        if (!found) return false;
        out.push_back(found);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return !out.empty();
}

} // namespace

// The text is kept by hand beside the branches of parseServiceOptions: an option added there has
// to be added here too.
const char* serviceUsage() {
    return "usage: vk_testservice [--port=N] [--hello-at-once] [--unavailable] "
           "[--trace-nick=NAME[,NAME...]]\n"
           "  [--refuse] [--nak=N,..] [--nak-all] [--drop=N,..] [--corrupt=N,..]\n"
           "  [--duplicate=N,..] [--drop-ack=N,..] [--drop-byte=N,..] [--flip-byte=N,..]\n"
           "  [--drop-byte-in=N,..] [--flip-byte-in=N,..] [--delay=MS] [--silent-after=N]\n"
           "  [--ack-only-from=N] [--drop-line-after=N] [--drop-line-after-serving=FILE]\n"
           "  [--ber=P] [--seed=N]\n"
           "  [--send-after-logon=KIND,..] [--slots=N] [--per-address=N]\n"
           "  [--log-on-pool=N] [--refusing-bytes=N] [--far-end=IDLE,INTERVAL,COUNT]\n"
           "  [--file-before=ADDRESS:NAME] [--verbose]\n"
           "  [--content=DIR]  pages, pictures and files to serve (the demo's own by default)\n"
           "  [--players=FILE] players to start with; [--tables=FILE] rows of the tables\n";
}

// Returns an empty string on success, otherwise a message naming the whole offending argument. Of
// a single-valued option given twice the last one holds.
std::string parseServiceOptions(int argc, char** argv, ServiceConfig& config) {
    LinkFaults& f = config.session.faults;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string name = arg, value;
        // Only the first equals sign splits, so a value may hold more of them: "--content=a=b"
        // gives the value "a=b".
        size_t eq = arg.find('=');
        if (eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        bool ok = true;
        // A switch is on by its name alone: "--verbose=0" must not turn it on, so any value,
        // even an empty one, is refused.
        const bool bare = eq == std::string::npos;
        auto turnOn = [bare](bool& target) {
            if (bare) target = true;
            return bare;
        };
        if (name == "--port") {
            // The type is named because the bounds are ints here and T could not be deduced from
            // them and the port together.
            ok = number<uint16_t>(value, 0, UINT16_MAX, config.port);
        } else if (name == "--slots") {
            ok = number(value, 0, 1024, config.slots);
        } else if (name == "--per-address") {
            ok = number(value, 0, 1024, config.per_address);
        } else if (name == "--log-on-pool") {
            ok = number(value, 0, 1024, config.log_on_pool);
        } else if (name == "--refusing-bytes") {
            ok = number<size_t>(value, 0, SIZE_MAX, config.refusing_bytes);
        } else if (name == "--far-end") {
            ok = farEnd(value, config.far_end);
        } else if (name == "--hello-at-once") {
            ok = turnOn(config.session.hello_at_once);
        } else if (name == "--unavailable") {
            ok = bare;
            // This switch clears its setting, so turnOn, which can only set a bool to true, does
            // not fit.
            if (ok) config.session.available = 0;
        } else if (name == "--trace-nick") {
            config.session.trace_nickname = value;
        } else if (name == "--refuse") {
            ok = turnOn(config.session.refuse_login);
        } else if (name == "--nak") {
            ok = list(value, f.nak_frames);
        } else if (name == "--nak-all") {
            ok = turnOn(f.nak_all);
        } else if (name == "--drop") {
            ok = list(value, f.drop_frames);
        } else if (name == "--corrupt") {
            ok = list(value, f.corrupt_frames);
        } else if (name == "--duplicate") {
            ok = list(value, f.duplicate_frames);
        } else if (name == "--drop-ack") {
            ok = list(value, f.drop_acks);
        } else if (name == "--drop-byte") {
            ok = list(value, f.drop_bytes_out);
        } else if (name == "--flip-byte") {
            ok = list(value, f.flip_bytes_out);
        } else if (name == "--drop-byte-in") {
            ok = list(value, f.drop_bytes_in);
        } else if (name == "--flip-byte-in") {
            ok = list(value, f.flip_bytes_in);
        } else if (name == "--delay") {
            ok = number<uint32_t>(value, 0, UINT32_MAX, f.delay_ms);
        } else if (name == "--silent-after") {
            // The range starts at 1 because 0 in this field means the fault never happens; leaving
            // the option out gives that.
            ok = number(value, 1, INT_MAX, f.silent_after);
        } else if (name == "--ack-only-from") {
            ok = number(value, 1, INT_MAX, f.ack_only_from);
        } else if (name == "--drop-line-after") {
            ok = number(value, 1, INT_MAX, f.drop_line_after);
        } else if (name == "--drop-line-after-serving") {
            ok = !value.empty();
            // Stored even when empty, but ok is then false and the parse ends with an error below.
            config.session.drop_line_after_serving = value;
        } else if (name == "--ber") {
            // A fraction written out: no blanks, no sign, nothing too small for a double.
            char* end = nullptr;
            // strtod sets errno on a range error but does not clear it on success, so an old value
            // would look like a failure of this number.
            errno = 0;
            const double p = std::strtod(value.c_str(), &end);
            // The first character must be a digit or a point because strtod itself would skip
            // blanks and take a sign, "inf" or "nan". "0.001" passes; "1" is refused by p < 1, and
            // a lone "." because nothing is converted and end stays on it.
            ok = !value.empty() &&
                 (std::isdigit(static_cast<unsigned char>(value[0])) || value[0] == '.') &&
                 *end == '\0' && errno == 0 && p >= 0 && p < 1;
            if (ok) f.bit_error_rate = p;
        } else if (name == "--seed") {
            ok = number<uint32_t>(value, 0, UINT32_MAX, f.seed);
        } else if (name == "--content") {
            ok = !value.empty();
            config.session.content_dir = value;
        } else if (name == "--players") {
            ok = !value.empty();
            config.players = value;
        } else if (name == "--tables") {
            ok = !value.empty();
            config.tables = value;
        } else if (name == "--send-after-logon") {
            ok = kinds(value, config.session.send_after_logon);
        } else if (name == "--file-before") {
            // The address is a page's own, "http:" and all: the name comes after the last colon.
            const size_t colon = value.rfind(':');
            // Both halves must hold something: "p:n" has its colon at 1 and passes, while "p:"
            // fails as 1 + 1 is not below its size of 2.
            ok = colon != std::string::npos && colon > 0 && colon + 1 < value.size();
            if (ok) {
                config.session.file_before_address = value.substr(0, colon);
                config.session.file_before_name = value.substr(colon + 1);
            }
        } else if (name == "--verbose") {
            ok = turnOn(config.verbose);
        } else {
            return "unknown option " + arg;
        }
        // Checked once for all branches, so a new branch need only set ok.
        if (!ok) return "bad value in " + arg;
    }
    return "";
}
