// The competition search screens' component tests: the screens on the headless display over
// the recording owner, the listening link for what they send, and the registry's rows of
// clubs, ladders, leagues and knockouts as the browsers would deliver them.
#pragma once
#include "tests/competition/form_fixture.h"

#include "base/text.h"
#include "competition/Club.h"
#include "ui/ScrollBox.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace comptest {
using namespace boardtest;

// One competition row: number is a ladder's challenge distance or a league's division count.
struct Competition {
    const char* name;
    const char* creator;
    const char* game = "";
    const char* password = "";
    int16_t number = 0;
};

inline std::vector<uint8_t> competitions(int8_t type, std::initializer_list<Competition> rows) {
    std::vector<uint8_t> out;
    // Every type has a name and a creator; all but the club a game.
    auto named = [](auto& r, const Competition& c) {
        copyText(r.name, sizeof r.name, c.name);
        copyText(r.creator, sizeof r.creator, c.creator);
    };
    auto played = [&](auto& r, const Competition& c) {
        named(r, c);
        copyText(r.game, sizeof r.game, c.game);
    };
    for (const Competition& c : rows) switch (type) {
        case Club::kClub: {
            club r{};
            named(r, c);
            copyText(r.password, sizeof r.password, c.password);
            packInto<club, club_pack>(out, r);
            break;
        }
        case Club::kLadder: {
            ladder r{};
            played(r, c);
            r.challenge = c.number;
            packInto<ladder, ladder_pack>(out, r);
            break;
        }
        case Club::kLeague: {
            league r{};
            played(r, c);
            r.numdiv = c.number;
            packInto<league, league_pack>(out, r);
            break;
        }
        default: {
            knockout r{};
            played(r, c);
            packInto<knockout, knockout_pack>(out, r);
            break;
        }
        }
    return out;
}

inline std::vector<std::string> lines(ScrollBox* box) {
    std::vector<std::string> out;
    for (int i = 0; i < box->GetCount(); ++i) out.push_back(box->GetField(i));
    return out;
}

inline std::vector<std::string> texts(const StringArray& array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.count(); ++i) out.push_back(array.at(i)->c_str());
    return out;
}

// Each search type's fid, as the browsers' table gives them.
constexpr int32_t kSearchFid[4] = {2, 3, 4, 5};

// The forms' fixture lends its look at the records sent.
class CompTest : public formtest::FormTest {
  protected:
    // Clock ticks of the noticeboard, three seconds each, handed to the screen.
    void clock(Process* screen, int n) {
        for (int i = 0; i < n; ++i) {
            Mtime tick;
            screen->service(&tick);
        }
        serve();
    }
    // The names of the buttons in the panel's push list, in order.
    template <class S> std::vector<std::string> listed(S& screen, const char* const* names, int n) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < screen.buttons.count(); ++i)
            for (int k = 0; k < n; ++k)
                if (screen.button(names[k]) == screen.buttons.at(i)) out.push_back(names[k]);
        return out;
    }
};

} // namespace comptest
