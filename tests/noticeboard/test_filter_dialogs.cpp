// The skill and proposer dialogs.
#include "dialog_fixture.h"

#include "tests/support/art_labels.h"

#include "noticeboard/ProposerDialogs.h"
#include "noticeboard/SkillDialogs.h"
#include "ui/Overlay.h"

namespace {
using namespace dialogtest;

// ---- skill -----------------------------------------------------------------------------------

class SkillDialogs : public DialogTest {
  protected:
    // A thumb taken at one point of the track and dropped at another.
    static void drag(Process* d, int fromX, int toX, Point dropAt = Point(-1, -1)) {
        // Two moves are sent on purpose. The first takes the held thumb to toX on the track; the
        // second takes the pointer to dropAt, where the button is let go. Point(-1, -1) stands for
        // a drop point not given, and then the second move repeats the first.
        Mmouse_ldown down(int16_t(fromX), 240);
        d->service(&down);
        Mmouse_move move(int16_t(toX), 240);
        d->service(&move);
        if (dropAt == Point(-1, -1)) dropAt = Point(int16_t(toX), 240);
        Mmouse_move over(dropAt.x, dropAt.y);
        d->service(&over);
        Mmouse_lup up(dropAt.x, dropAt.y);
        d->service(&up);
    }
};

TEST_F(SkillDialogs, AnswerTheLevelsBetweenTheThumbs) {
    // The answers follow from 300 pixels for ten levels, 30 a level. A low thumb k steps from 252
    // sends level k + 1, a high thumb there sends k: low at 312 is two steps, level 3, and high at
    // 462 is seven steps, level 7. At 297 the low thumb is 1.5 steps along and goes to 2, level 3;
    // at 296 it goes back to 1, level 2. With both dropped on 402, step 5, the low one stops at
    // step 4 and the range is 5 to 5.
    constexpr int kLow = 252, kHigh = 552; // where the thumbs start
    struct Case {
        bool filter;
        std::vector<std::pair<int, int>> drags;
        const char* answer;
        const char* why;
    } cases[] = {
        {true, {}, "Mfilter_skill_ok[1,10]", "untouched: every level"},
        {true, {{kHigh, 282}}, "Mfilter_skill_ok[1,1]", "one level"},
        {true, {{kLow, 522}}, "Mfilter_skill_ok[10,10]", "the top level alone"},
        {true,
         {{kLow, 252 + 45}},
         "Mfilter_skill_ok[3,10]",
         "half-way goes to the higher boundary"},
        {true, {{kLow, 252 + 44}}, "Mfilter_skill_ok[2,10]", "nearer the lower one"},
        {true,
         {{kHigh, 402}, {kLow, 402}},
         "Mfilter_skill_ok[5,5]",
         "onto the other: one below it"},
        {false, {{kLow, 312}, {kHigh, 462}}, "Mnew_skill_ok[3,7]", "a new proposal's range"},
    };
    for (const Case& c : cases) {
        SkillDialog* d = c.filter ? static_cast<SkillDialog*>(open<FilterSkill>())
                                  : static_cast<SkillDialog*>(open<NewSkill>());
        owner->got.clear();
        // Each drag starts from where the thumb lies now.
        int low = kLow, high = kHigh;
        for (auto [from, to] : c.drags) {
            // A case's first number just names the thumb; where it is pressed comes from low or
            // high, which follow the drops.
            const bool lowThumb = from == kLow;
            drag(d, lowThumb ? low : high, to);
            (lowThumb ? low : high) = to;
        }
        click(d, d->ok());
        drain();
        EXPECT_EQ(answers(), std::vector<std::string>{c.answer}) << c.why;
    }
}

// The player reads the scale's labels: thumbs put either side of the labels he wants send
// those levels, and the thumbs come to rest with exactly the levels sent named between them.
TEST_F(SkillDialogs, TheLevelsNamedBetweenTheThumbsAreTheOnesSent) {
    // The label boxes come from the art and not from the slider, so a change to one that does not
    // match the other shows up here.
    const std::vector<arttest::Drawn> drawn = arttest::drawnLabels();
    struct Case {
        const char* picture;
        int low, high; // the labels the thumbs are put beside
        const char* answer;
        const char* why;
    } cases[] = {
        {"skillfp", 3, 7, "Mfilter_skill_ok[3,7]", "thumbs put beside 3 and 7 send 3 to 7"},
        {"skillfp", 1, 1, "Mfilter_skill_ok[1,1]", "the first level alone"},
        {"skillfp", 10, 10, "Mfilter_skill_ok[10,10]", "the last level alone"},
        {"skillfo", 2, 9, "Mnew_skill_ok[2,9]", "a new proposal's scale reads the same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const arttest::Drawn* low = arttest::drawnLabel(drawn, c.picture, std::to_string(c.low));
        const arttest::Drawn* high = arttest::drawnLabel(drawn, c.picture, std::to_string(c.high));
        ASSERT_TRUE(low && high);
        SkillDialog* d = std::string(c.picture) == "skillfp"
                             ? static_cast<SkillDialog*>(open<FilterSkill>())
                             : static_cast<SkillDialog*>(open<NewSkill>());
        // The area's width less High() is the thumb's width just while the high thumb rests at the
        // far end, as in a dialog freshly opened, so thumb and origin have to be worked out before
        // the drags. Half a thumb added to the track's x turns a position into the thumb's centre
        // on screen.
        const Slider* s = d->slider();
        // The thumbs' screen x: the track's origin plus their positions.
        const int thumb = s->Area().width - s->High(), origin = s->Area().x + thumb / 2;
        owner->got.clear();
        // The high thumb first, so that the low one can pass where it was.
        drag(d, origin + s->High(), high->box.x + high->box.width - 1);
        drag(d, origin + s->Low(), low->box.x);
        // Read again after the drags, since a thumb comes to rest on a level boundary and not
        // where it was dropped.
        const int lowAt = origin + s->Low(), highAt = origin + s->High();
        for (int n = 1; n <= 10; ++n) {
            const arttest::Drawn* l = arttest::drawnLabel(drawn, c.picture, std::to_string(n));
            ASSERT_NE(l, nullptr) << n;
            // The two conditions are not opposites: a label cut by a thumb meets neither, so it
            // fails whichever is expected. A box from 40, 10 wide, with the low thumb at 45 starts
            // left of the thumb and ends at 50, right of it.
            const bool between = l->box.x > lowAt && l->box.x + l->box.width <= highAt;
            const bool outside = l->box.x + l->box.width <= lowAt || l->box.x > highAt;
            EXPECT_TRUE(n >= c.low && n <= c.high ? between : outside)
                << "the label " << n << " and the thumbs at " << lowAt << " and " << highAt;
        }
        click(d, d->ok());
        drain();
        EXPECT_EQ(answers(), std::vector<std::string>{c.answer});
    }
}

TEST_F(SkillDialogs, ADragThatEndsOverOkDoesNotPressIt) {
    auto* d = open<FilterSkill>();
    owner->got.clear();
    // The press is on the high thumb and the release on the centre of OK, so a button that acted
    // on a release alone would send the levels here.
    drag(d, 552, 402, centre(d->ok()));
    drain();
    EXPECT_EQ(answers(), std::vector<std::string>{});
    click(d, d->cancel());
    auto* fresh = open<NewSkill>();
    click(fresh, fresh->cancel());
    drain();
    EXPECT_EQ(owner->count(kind::Mfilter_skill_cancel), 1);
    EXPECT_EQ(owner->count(kind::Mnew_skill_cancel), 1);
}

// ---- proposer --------------------------------------------------------------------------------

class ProposerDialogs : public DialogTest {
  protected:
    // Shown, and the service lists these clubs of the player's.
    template <class D> D* shown(std::initializer_list<const char*> names) {
        // The packed rows answer the club search the dialog opens on fid 2. The messages of the
        // opening are then thrown away, so what answers() finds comes from the test's own clicks.
        auto* d = open<D>();
        std::vector<uint8_t> rows;
        for (const char* n : names) {
            ::club c{};
            // One byte less than the field is copied into a zeroed struct, so a long name is cut
            // but still terminated.
            std::strncpy(c.name, n, sizeof c.name - 1);
            packInto<::club, club_pack>(rows, c);
        }
        fill(2, rows);
        owner->got.clear();
        return d;
    }
    void typeName(ProposerDialog* d, const char* text) {
        // The click puts the focus in the name field and End puts the caret behind its text, so
        // what is typed is added to the name already there and does not replace it.
        click(d, Point(240, 279));
        key(d, 261); // End
        type(d, text);
    }
    static constexpr Rect kClubs{229, 186, 372, 65};
};

TEST_F(ProposerDialogs, ListThePlayersClubsFromTheService) {
    auto* d = open<FilterProposer>();
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].packet.kind, Popen);
    EXPECT_EQ(int32_t(sent()[0].packet.u.open.fid), 2);
    EXPECT_STREQ(sent()[0].packet.u.open.name, "registry/club");
    EXPECT_STREQ(sent()[0].packet.u.open.filter, "ALF,Member");
    EXPECT_EQ(cursor(), kCursorWait);
    std::vector<uint8_t> rows;
    for (const char* n : {"Knights", "Rooks"}) {
        ::club c{};
        std::strcpy(c.name, n);
        packInto<::club, club_pack>(rows, c);
    }
    fill(2, rows);
    EXPECT_EQ(cursor(), kCursorPointer);
    ASSERT_EQ(d->clubs()->GetCount(), 2);
    EXPECT_STREQ(d->clubs()->GetField(0), "Knights");
    EXPECT_STREQ(d->clubs()->GetField(1), "Rooks");

    // No club at all: the list stays empty and the pointer comes back.
    auto* none = shown<NewProposer>({});
    EXPECT_EQ(none->clubs()->GetCount(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
}

TEST_F(ProposerDialogs, AnswerANicknameAClubOrAnyone) {
    // club is an index into the names given to shown() below: 2 is "A,B", which just the filter's
    // list has. The players field starts at 2, so three clicks give 5; six reach 8 and the seventh
    // wraps to 2.
    struct Case {
        bool filter;
        const char* typed;
        int club; // -1: none selected
        bool anyone;
        int morePlayers;    // right-arrow clicks on the players field
        const char* answer; // "#" is the dialog's address
        const char* why;
    } cases[] = {
        {true, "BOB", -1, false, 0, "Mfilter_proposer_ok[BOB,]", "a nickname"},
        {true, "", 1, false, 0, "Mfilter_proposer_ok[,Rooks]", "a club"},
        {true, "BOB", 0, false, 0, "Mfilter_proposer_ok[BOB,Knights]", "both: the owner decides"},
        {true, "BOB", -1, true, 0, "Mfilter_proposer_ok[ANYONE,]", "the toggle replaces the name"},
        {true, "", -1, false, 0, "Mdisperror[You must select a player or club,#,1]", "nothing"},
        {true, "B,OB", -1, false, 0, "Mdisperror[Names cannot contain ',' or '*',#,1]",
         "a comma would split the search filter"},
        {true, "*", -1, false, 0, "Mdisperror[Names cannot contain ',' or '*',#,1]",
         "a star would find everyone"},
        {true, "", 2, false, 0, "Mdisperror[Names cannot contain ',' or '*',#,1]",
         "a club named with a comma"},
        {false, "", -1, false, 0, "Mnew_proposer_ok[,,2]", "a new proposal needs no choice"},
        {false, "CAT", 1, false, 3, "Mnew_proposer_ok[CAT,Rooks,5]", "and the number of players"},
        {false, "", -1, false, 7, "Mnew_proposer_ok[,,2]", "the players wrap from 8 to 2"},
        {false, "CAT", -1, true, 0, "Mnew_proposer_ok[ANYONE,,2]", "anyone pressed once"},
    };
    for (const Case& c : cases) {
        ProposerDialog* d =
            c.filter
                ? static_cast<ProposerDialog*>(shown<FilterProposer>({"Knights", "Rooks", "A,B"}))
                : static_cast<ProposerDialog*>(shown<NewProposer>({"Knights", "Rooks"}));
        if (c.typed[0]) typeName(d, c.typed);
        if (c.club >= 0) {
            ASSERT_TRUE(clickLine(d, d->clubs(), kClubs, c.club)) << c.why;
        }
        if (c.anyone) click(d, d->anyone());
        for (int i = 0; i < c.morePlayers; ++i) click(d, d->players()->right);
        click(d, d->ok());
        drain();
        // The whole list is compared, so a refusal must send its error and no ok message beside
        // it.
        EXPECT_EQ(answers(), std::vector<std::string>{withSelf(c.answer, d)}) << c.why;
    }
}

TEST_F(ProposerDialogs, TheFiltersAnyoneHoldsUntilClickedAgain) {
    auto* d = shown<FilterProposer>({});
    click(d, d->anyone());
    EXPECT_STREQ(d->player()->GetText(), "ANYONE");
    typeName(d, "BOB");
    click(d, kEmpty);
    EXPECT_STREQ(d->player()->GetText(), "ANYONE") << "every release while it is down";
    // Letting the toggle up leaves ANYONE behind as ordinary text, so X is added to it and the
    // next release keeps both.
    click(d, d->anyone());
    typeName(d, "X");
    click(d, kEmpty);
    EXPECT_STREQ(d->player()->GetText(), "ANYONEX");
}

TEST_F(ProposerDialogs, OtherBrowsersAnswersAndTheServicesRefusalsGoUp) {
    // open() rather than shown(): the club search stays unanswered, which is why the pointer must
    // still be the wait one after the other browser's answer.
    auto* d = open<FilterProposer>();
    owner->got.clear();
    // An answer for another screen's browser passes through untouched.
    Anext other(5, 0);
    d->service(&other);
    drain();
    EXPECT_EQ(owner->count(kind::Anext), 1);
    EXPECT_EQ(cursor(), kCursorWait);
    answer(Merror(String("No such table")));
    EXPECT_EQ(errors(), std::vector<std::string>{"No such table|1"});
    // Deleted with its browser open: the browser is closed. (While a read is on its way the
    // client API cannot close it; that is its own rule.)
    RegPacket opened = browserReply(Ropen, 2, nullptr);
    fidReply(&opened);
    // Emptied so that the last packet looked at below is one that closing the dialog sent.
    stream->packets.clear();
    close();
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent().back().packet.kind, Pclose);
    EXPECT_EQ(int32_t(sent().back().packet.u.open.fid), 2);
}

TEST_F(ProposerDialogs, CancelAnswersEach) {
    // shown() clears the owner's messages, so the second dialog's answer stands alone in its list.
    auto* f = shown<FilterProposer>({});
    click(f, f->cancel());
    drain();
    EXPECT_EQ(answers(), std::vector<std::string>{"Mfilter_proposer_cancel[]"});
    auto* n = shown<NewProposer>({});
    click(n, n->cancel());
    drain();
    EXPECT_EQ(answers(), std::vector<std::string>{"Mnew_proposer_cancel[]"});
}

} // namespace
