// A room as a room screen shows it from what its line has been told, and the random acts of
// the others in it, for the tests that compare each reader's picture with the service's own.
#pragma once
#include "peers/ServiceRooms.h"
#include "service/registry.h"
#include "tests/support/reg_packets.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace roompicture {
const char* const kActors[] = {"ALF", "BOB", "CAT", "DORA"}; // ALF is the proposer
const char* const kEager = "EVE";                            // reads after every act
const char* const kLate = "FAY";                             // her line is backed up until the end

inline RegPacket match(uint8_t kind, int32_t room, int32_t id) {
    RegPacket p = regtest::packet(kind);
    p.u.match.offer = room;
    p.u.match.matchid = id;
    return p;
}
inline std::string nickIn(const char* field, size_t width) {
    return std::string(field, strnlen(field, width));
}

// A room as one room screen shows it from what it has been told: each row's status and
// whether he is in the room, the match it was told of; and what it was told out of turn.
struct Picture {
    struct Row {
        char status; // 'P', 'A', 'R' or 'L'
        char line;   // 'I' in the room, 'O' not
        bool operator==(const Row&) const = default;
    };
    int32_t room = 0; // the proposal whose room it is
    bool in = false;
    std::map<std::string, Row> rows;
    int32_t match = 0;
    std::vector<std::string> faults; // an end told without its beginning
    // What the room's lists gave at each lock-in still to be read: the screen reads them
    // once its lock-in's answer comes.
    std::deque<std::map<std::string, Row>> lists;
    bool operator==(const Picture& o) const {
        return in == o.in && rows == o.rows && match == o.match;
    }

    std::string text() const {
        std::ostringstream out;
        if (!in) return "out of the room";
        for (const auto& [nick, row] : rows) out << nick << ":" << row.status << row.line << " ";
        out << "match " << match;
        for (const std::string& f : faults) out << " [" << f << "]";
        return out.str();
    }

    // What the room screen does with a packet, for a reader who is never the one it names.
    void apply(const RegPacket& p) {
        if (p.kind == Rlockin) {
            in = true;
            rows.clear();
            match = 0;
            if (!lists.empty()) {
                rows = lists.front();
                lists.pop_front();
            }
            return;
        }
        if (!in) return;
        switch (p.kind) {
        case Larrived: {
            const std::string nick = nickIn(p.u.arrive.nick, sizeof p.u.arrive.nick);
            auto at = rows.find(nick);
            if (at != rows.end()) {
                at->second.line = 'I';
            } else {
                rows[nick] = {'L', 'I'};
            }
            break;
        }
        case Lleft: {
            const std::string nick = nickIn(p.u.leave.nick, sizeof p.u.leave.nick);
            auto at = rows.find(nick);
            if (at == rows.end()) {
                faults.push_back("Lleft " + nick + " never told in the room");
            } else if (at->second.status == 'L') {
                rows.erase(at);
            } else {
                at->second.line = 'O';
            }
            break;
        }
        case Roffer:
        case Lselect:
        case Raccept:
        case Ldeselect:
        case Rreject:
        case Rretraction: {
            if (p.u.choice.pid != room) break;
            const std::string nick = nickIn(p.u.choice.nick, sizeof p.u.choice.nick);
            auto at = rows.find(nick);
            if (p.kind == Rretraction) {
                if (at == rows.end() || at->second.status == 'L') {
                    faults.push_back("Rretraction " + nick + " of no offer told");
                } else {
                    at->second.status = 'L';
                }
                break;
            }
            const char status = p.kind == Roffer                         ? 'P'
                                : p.kind == Lselect || p.kind == Raccept ? 'A'
                                                                         : 'R';
            const char line = p.kind == Roffer || p.kind == Rreject ? 'I' : 'O';
            if (at != rows.end()) {
                at->second.status = status;
            } else {
                rows[nick] = {status, line};
            }
            break;
        }
        case Lstart:
            match = p.u.match.matchid;
            break;
        case Lendplay:
            if (match == 0 || match != p.u.match.matchid)
                faults.push_back("Lendplay of a match never told");
            match = 0;
            break;
        case Rlockout:
            in = false;
            rows.clear();
            match = 0;
            break;
        default:
            break;
        }
    }
};

// The service's own answers to the reader: the room's list of people and each offer's
// standing on its proposal (the offers' list), and its match.
inline Picture truthOf(const ServiceRooms& rooms, int32_t room, const std::string& reader) {
    Picture out;
    out.room = room;
    if (rooms.roomOf(reader) != room) return out;
    out.in = true;
    for (const user& u : rooms.people(room, false, reader)) {
        const std::string nick = nickIn(u.nickname, sizeof u.nickname);
        if (nick != reader) out.rows[nick] = {char(u.status), 'I'};
    }
    for (const char* nick : kActors) {
        const char status = rooms.offerStatus(room, nick);
        if (!out.rows.count(nick) && status != 'L') out.rows[nick] = {status, 'O'};
    }
    out.match = rooms.matchOf(room);
    return out;
}

// What the others do in the room, and how they go.
enum class Does {
    LockIn,
    LockOut,
    Offer,
    Withdraw,
    Accept,
    Reject,
    Start,
    Play,
    Say,
    HangUp,
    SignOff,
    Wait
};
// The room's own request for an act of the room (locking in and out, offering and withdrawing,
// the proposer's word and his start), and what the acts' list says of it; false for the acts
// each explorer does its own way.
inline bool roomRequest(Does does, int32_t room, const std::string& whom, RegPacket& request,
                        std::string& done) {
    switch (does) {
    case Does::LockIn:
        request = regtest::withId(Plockin, room), done = "locks in";
        return true;
    case Does::LockOut:
        request = regtest::withId(Plockout, room), done = "locks out";
        return true;
    case Does::Offer:
        request = regtest::withId(Poffer, room), done = "offers";
        return true;
    case Does::Withdraw:
        request = regtest::withId(Pretract, room), done = "withdraws";
        return true;
    case Does::Accept:
        request = regtest::choice(Paccept, room, whom), done = "accepts " + whom;
        return true;
    case Does::Reject:
        request = regtest::choice(Preject, room, whom), done = "rejects " + whom;
        return true;
    case Does::Start:
        request = match(Pstart, room, 0), done = "starts";
        return true;
    default:
        return false;
    }
}
struct Act {
    const char* who;
    Does does;
    const char* whom = ""; // whom the proposer accepts or rejects
};

// A random act: the proposer's own, or another's. offered: those with an offer standing on
// the room's proposal, in nickname order; whom names one of them, or anyone when nobody has.
struct RandomAct {
    std::string who, whom;
    Does does;
};
inline RandomAct randomAct(std::mt19937& rng, const std::vector<std::string>& offered) {
    // Weighted so that matches start and are played in many of them.
    static constexpr Does kProposer[] = {Does::LockIn, Does::Accept, Does::Accept, Does::Accept,
                                         Does::Accept, Does::Reject, Does::Start,  Does::Start,
                                         Does::Start,  Does::Start,  Does::LockIn, Does::LockOut,
                                         Does::Say,    Does::Say,    Does::HangUp, Does::Wait};
    static constexpr Does kOthers[] = {Does::LockIn, Does::LockIn, Does::Offer,    Does::Offer,
                                       Does::Offer,  Does::Offer,  Does::Withdraw, Does::Play,
                                       Does::Play,   Does::Play,   Does::Play,     Does::LockOut,
                                       Does::Say,    Does::HangUp, Does::SignOff};
    // The proposer acts as often as two others, on one who has offered when anyone has.
    const size_t who = rng() % 5;
    const std::string whom = offered.empty() || rng() % 4 == 0 ? kActors[1 + rng() % 3]
                                                               : offered[rng() % offered.size()];
    if (who < 2) {
        // He hangs up or signs off, which closes his room when he is in it.
        const Does does = kProposer[rng() % std::size(kProposer)];
        return {kActors[0], whom, does == Does::HangUp && rng() % 2 ? Does::SignOff : does};
    }
    return {kActors[who - 1], whom, kOthers[rng() % std::size(kOthers)]};
}

// What the two readers' pictures differ in from the service's own, after the acts that led
// there under the name given; empty when both agree.
inline std::string differences(const Picture& eager, const Picture& eagerTruth, const Picture& late,
                               const Picture& lateTruth, const std::vector<std::string>& acts,
                               const std::string& named) {
    std::string out;
    if (!(eager == eagerTruth) || !eager.faults.empty())
        out += "\n  eager: " + eager.text() + "\n  truth: " + eagerTruth.text();
    if (!(late == lateTruth) || !late.faults.empty())
        out += "\n  late:  " + late.text() + "\n  truth: " + lateTruth.text();
    if (out.empty()) return out;
    std::string done;
    for (const std::string& a : acts) done += a + "; ";
    return named + done + out;
}
} // namespace roompicture
