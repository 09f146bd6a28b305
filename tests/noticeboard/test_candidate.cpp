// The room of one proposal: its buttons by mode, the people and parameter lists from the
// browsers and the room's notices, the two-step requests and what may go wrong with them,
// the chat, and what is left after the game.
#include "board_fixture.h"

#include "noticeboard/Candidate.h"
#include "noticeboard/PlayerCV.h"
#include "screens/DispError.h"
#include "ui/Field.h"
#include "ui/ListBox.h"
#include "ui/ScrollBox.h"

namespace {
using namespace boardtest;

// Packs the rows one after another into one buffer, the form in which fill() hands records to a
// browser. The struct starts zeroed and the copy stops one byte short, so a nickname that is too
// long is cut and still ends in a zero byte.
std::vector<uint8_t> users(std::initializer_list<std::pair<const char*, char>> rows) {
    std::vector<uint8_t> out;
    for (auto [nick, status] : rows) {
        user u{};
        std::strncpy(u.nickname, nick, sizeof u.nickname - 1);
        u.online = 'Y';
        u.status = status;
        packInto<user, user_pack>(out, u);
    }
    return out;
}

struct OfferRow {
    const char* player;
    char status;
    char online;
};
// The proposal number is the 5 that open() gives the room, and the type is fixed at 'P'. A test
// varies just the player, the status letter and the online letter: {"CAT", 'P', 'N'} becomes a
// pending offer from someone who is not on line.
std::vector<uint8_t> offers(std::initializer_list<OfferRow> rows) {
    std::vector<uint8_t> out;
    for (const OfferRow& r : rows) {
        offer o{};
        o.proposal = 5;
        std::strncpy(o.player, r.player, sizeof o.player - 1);
        o.type = 'P';
        o.status = r.status;
        o.online = r.online;
        packInto<offer, offer_pack>(out, o);
    }
    return out;
}

// Row order matters to the tests: the first pair lands at index 0 of the room's "parameters" and
// "values" lists, the second at index 1, and tests select and read them by that index.
std::vector<uint8_t> parameters(std::initializer_list<std::pair<const char*, const char*>> rows) {
    std::vector<uint8_t> out;
    for (auto [name, value] : rows) {
        ::parameter p{};
        p.proposal = 5;
        std::strncpy(p.name, name, sizeof p.name - 1);
        std::strncpy(p.value, value, sizeof p.value - 1);
        packInto<::parameter, parameter_pack>(out, p);
    }
    return out;
}

// Holds one room at a time and drives it from both ends: clicks and keys from the player, packets
// and notices from the service. The local player is ALF throughout, while the proposer's name
// given to the room is BOB even when own is 1.
class CandidateScreen : public BoardTest {
  protected:
    void TearDown() override {
        // The room was built on owner->self(), so it is destroyed while the base fixture still
        // stands.
        room.reset();
        BoardTest::TearDown();
    }
    // With own at 1 the room offers the proposer's buttons, with 0 those of a guest. The
    // assignment builds the new room before it destroys the old one, so a test that opens a second
    // room resets the first and calls serve() beforehand.
    void open(int32_t own, const char* kind = "A") {
        room = std::make_unique<Candidate>(owner->self(), 5, "Chess", "BOB", "15/12/126 18:00",
                                           "3-7", own, kind);
        serve();
    }
    // The numbers are the fids under which the room opened its browsers: 7 for the people in the
    // room, 8 for the offers, 9 for the parameters. An empty vector still completes its browser,
    // which is how tests get a loaded room with nothing in it.
    void fillRoom(const std::vector<uint8_t>& people, const std::vector<uint8_t>& offered,
                  const std::vector<uint8_t>& params) {
        fill(7, people);
        fill(8, offered);
        fill(9, params);
    }
    // Name, status and line live in three separate lists that must stay in step, so reading them
    // at one index also shows up a row added to or removed from just one of them.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        ScrollBox* p = room->list("players");
        for (int i = 0; i < p->GetCount(); ++i)
            out.push_back(std::string(p->GetField(i)) + " " + room->list("status")->GetField(i) +
                          " " + room->list("line")->GetField(i));
        return out;
    }
    // The result of Find goes straight into SetState, and Find is negative for a name that is not
    // listed, so pass a nickname that the room already shows.
    void select(const char* nickname) {
        (void)room->list("players")->SetState(room->list("players")->Find(nickname));
    }
    // The last registry packet sent, with its record unpacked into out.
    template <class T, int32_t (*Unpack)(const uint8_t*, T*, int32_t)> uint8_t lastRecord(T& out) {
        // EXPECT_FALSE records the failure but carries on, so the return below it is what keeps
        // back() off an empty vector.
        EXPECT_FALSE(sent().empty());
        if (sent().empty()) return 0;
        const SentPacket& p = sent().back();
        std::memset(&out, 0, sizeof out);
        EXPECT_GT(Unpack(p.packet.u.obj.data, &out, p.packet.u.obj.size), 0);
        return p.packet.kind;
    }
    // An answer carrying this record, as the client API decodes them.
    template <class M, class T> void answerWith(const char* type, const T& record) {
        // The message carries the handle and not the record itself, so the record has to stay in
        // the table until answer() has come back. It is taken out again so that one case leaves
        // nothing for the next.
        const int32_t handle = recordTable().add(&record);
        answer(M(String(type), handle));
        recordTable().remove(handle);
    }
    std::unique_ptr<Candidate> room;
};

TEST_F(CandidateScreen, EachModeListsItsOwnButtons) {
    struct Case {
        int32_t own;
        const char* kind;
        std::vector<const char*> listed;
        std::vector<const char*> absent;
    } cases[] = {
        {1, "A", {"start", "accept", "reject", "setup"}, {"challenge", "join"}},
        {0, "A", {"challenge", "join"}, {"start", "accept", "reject", "setup"}},
        {0, "M", {"challenge", "join"}, {"start"}},
        {0, "I", {"challenge"}, {"join", "start"}},
        {0, "N", {"challenge"}, {"join", "start"}},
    };
    // The kind matters to a guest: "A" and "M" give both challenge and join, "I" and "N" give
    // challenge alone. The second list of names is common to the five cases, and quit is listed in
    // none of them.
    for (const Case& c : cases) {
        open(c.own, c.kind);
        EXPECT_EQ(room->gameKind(), c.kind[0]);
        for (const char* name : c.listed) EXPECT_TRUE(room->listed(room->button(name))) << name;
        for (const char* name : c.absent) EXPECT_FALSE(room->listed(room->button(name))) << name;
        for (const char* name : {"withdraw", "cv", "noticeboard", "help", "news", "vorn"})
            EXPECT_TRUE(room->listed(room->button(name))) << name;
        EXPECT_FALSE(room->listed(room->button("quit")));
        // Closing a room posts messages to its owner, so serve() runs them now and not in the
        // middle of the next case.
        room.reset();
        serve();
    }
}

TEST_F(CandidateScreen, ShowOpensTheRoomsThreeBrowsers) {
    open(0);
    // The owner is told to grey itself before it gets anything else from the room; the matching
    // Mrestore comes when the room is destroyed.
    EXPECT_EQ(owner->got.front().kind, kind::Mgrey);
    // An ASSERT, because the loop below indexes the three packets.
    ASSERT_EQ(sent().size(), 3u);
    struct Case {
        int32_t fid;
        const char* path;
        const char* filter;
    } cases[] = {
        {7, "room/5", ""}, {8, "registry/offer/5", ""}, {9, "registry/parameter/proposal", "5"}};
    // The order of opening is checked along with the content. The first two paths contain the
    // proposal number, while the parameters have a general path and pass "5" as the filter.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(int32_t(sent()[i].packet.u.open.fid), cases[i].fid);
        EXPECT_STREQ(sent()[i].packet.u.open.name, cases[i].path);
        EXPECT_STREQ(sent()[i].packet.u.open.filter, cases[i].filter);
    }
    EXPECT_STREQ(room->field("proposer")->GetText(), "BOB");
    // The wait cursor stays until the browsers have been read; the next test sees it turn back
    // into the pointer after fillRoom().
    EXPECT_EQ(cursor(), kCursorWait);
}

TEST_F(CandidateScreen, PeopleComeFromTheRoomTheOffersAndTheNotices) {
    open(1);
    // BOB is in both sources: he enters from the room as 'P', then his offer's 'A' turns the
    // status to Accepted and his line stays I. CAT is known from her offer alone, so she gets a
    // new row, with N from the offer's online letter.
    fillRoom(users({{"ALF", 'L'}, {"BOB", 'P'}}), offers({{"BOB", 'A', 'Y'}, {"CAT", 'P', 'N'}}),
             parameters({{"Size", "19"}}));
    using Rows = std::vector<std::string>;
    EXPECT_EQ(rows(), (Rows{"ALF Lurking I", "BOB Accepted I", "CAT Pending N"}))
        << "an offer for someone listed changes his status only; a new one brings its line";
    EXPECT_STREQ(room->list("parameters")->GetField(0), "Size");
    EXPECT_STREQ(room->list("values")->GetField(0), "19");
    EXPECT_EQ(cursor(), kCursorPointer);

    answer(Aarrived(0, 0, String("DAN")));
    answer(Aarrived(0, 0, String("CAT")));
    EXPECT_EQ(rows(), (Rows{"ALF Lurking I", "BOB Accepted I", "CAT Pending I", "DAN Lurking I"}));
    // DAN's row disappears because he had no offer. CAT's stays and her line becomes O, not the N
    // she began with. A name that is not listed must change nothing.
    answer(Aleft(0, String("DAN"), String("")));
    answer(Aleft(0, String("CAT"), String("")));
    answer(Aleft(0, String("NOBODY"), String("")));
    EXPECT_EQ(rows(), (Rows{"ALF Lurking I", "BOB Accepted I", "CAT Pending O"}))
        << "a lurker goes, a person with an offer stays";
}

TEST_F(CandidateScreen, RoomNoticesSetStatusesAndTellWhoNeedsToKnow) {
    struct Case {
        int32_t own;
        // Returns a new heap message that the caller owns; the loop puts it straight into a
        // unique_ptr.
        std::function<Message*()> make;
        const char* row;   // EVE's row afterwards, "" for none
        bool forwarded;    // the owner got the notice itself
        const char* error; // what the owner was told, "" for nothing
    };
    // No browser is filled here, so a row for EVE can only come from the notice. Three things
    // decide the outcome: whether the proposal is this room's 5 or another's 6, whether the name
    // is the player's own ALF, and own. An offer on 5 is listed either way, but the owner gets it
    // too when the room is the player's; an offer on 6 adds no row and is passed on.
    const Case cases[] = {
        {1, [] { return new Aoffer(5, String("EVE")); }, "EVE Pending I", true, ""},
        {0, [] { return new Aoffer(5, String("EVE")); }, "EVE Pending I", false, ""},
        {0, [] { return new Aoffer(6, String("EVE")); }, "", true, ""},
        {0, [] { return new Aselect(5, String("EVE")); }, "EVE Accepted O", false, ""},
        {0, [] { return new Aselect(5, String("ALF")); }, "", true, ""},
        {0, [] { return new Aselect(6, String("EVE")); }, "", true, ""},
        {0, [] { return new Adeselect(5, String("EVE")); }, "EVE Rejected O", false, ""},
        {0, [] { return new Adeselect(6, String("EVE")); }, "", false, ""},
        {0, [] { return new Aaccept(5, String("EVE")); }, "EVE Accepted O", false, ""},
        {0, [] { return new Aaccept(5, String("ALF")); }, "", false,
         "Your offer to play has been accepted|0"},
        {0, [] { return new Areject(5, String("EVE")); }, "EVE Rejected I", false, ""},
        {0, [] { return new Areject(5, String("ALF")); }, "", false,
         "Your offer to play has been rejected|0"},
        {1, [] { return new Acancel(); }, "", false, "Game has been cancelled by you|0"},
        {0, [] { return new Acancel(); }, "", false,
         "This game has been cancelled by the proposer|0"},
        {0, [] { return new Awithdrawn(); }, "", false,
         "This game has been cancelled by the proposer|0"},
        {1, [] { return new Awithdrawn(); }, "", false, ""},
    };
    for (const Case& c : cases) {
        open(c.own);
        // Opening the room has already sent the owner messages such as Mgrey, which would
        // otherwise be counted with the notice.
        owner->got.clear();
        std::unique_ptr<Message> notice(c.make());
        const uint16_t k = notice->kind();
        answer(*notice);
        const int eve = room->list("players")->Find("EVE");
        // Find is negative when the notice made no row, and that must be tested before the value
        // is used as an index.
        const std::string row = eve < 0 ? "" : rows()[size_t(eve)];
        const std::string what = std::string(messageName(k)) + " own=" + std::to_string(c.own);
        EXPECT_EQ(row, c.row) << what;
        EXPECT_EQ(owner->count(k), c.forwarded ? 1 : 0) << what;
        const std::vector<std::string> told = errors();
        // The number after the bar tells two sorts of text apart: in these tests 0 goes with news
        // about the game, 1 with a refused click or a failed request.
        EXPECT_EQ(told.empty() ? "" : told[0], c.error) << what;
        room.reset();
        serve();
    }
}

TEST_F(CandidateScreen, MissingOrSelfSelectionsAreRefusedWithoutARequest) {
    struct Case {
        const char* button;
        const char* selected; // null: none
        const char* text;
    } cases[] = {{"accept", nullptr, "Select a nickname before pressing this button|1"},
                 {"reject", nullptr, "Select a player|1"},
                 {"cv", nullptr, "Select a Player|1"},
                 {"accept", "ALF", "You cannot accept yourself|1"},
                 {"reject", "ALF", "You cannot reject yourself|1"},
                 {"setup", nullptr, "Select a Parameter|1"}};
    // The room is the player's own, since accept, reject and setup are listed only there. ALF is
    // put among the people so that he can select himself.
    for (const Case& c : cases) {
        open(1);
        fillRoom(users({{"ALF", 'L'}, {"BOB", 'P'}}), {}, {});
        owner->got.clear();
        // Drops the packets that opened the browsers, so that an empty list afterwards means the
        // click sent nothing.
        sent().clear();
        if (c.selected) select(c.selected);
        click(room.get(), room->button(c.button));
        drain();
        // Comparing the whole vector also catches a second message for the same click.
        EXPECT_EQ(errors(), std::vector<std::string>{c.text}) << c.button;
        EXPECT_TRUE(sent().empty()) << c.button;
        EXPECT_EQ(room->pending(), 0);
        room.reset();
        serve();
    }
}

TEST_F(CandidateScreen, AcceptNamesThePlayerOfTheOfferWhateverIsSelectedLater) {
    for (const char* step : {"accept", "reject"}) {
        open(1);
        // Two people are needed, so that the selection can move to CAT while the request for BOB
        // is still out. No offers are supplied, so the record checked below is put together by the
        // room from what it knows: proposal 5, type 'P' and the selected name.
        fillRoom(users({{"BOB", 'P'}, {"CAT", 'P'}}), {}, {});
        (void)requests();
        select("BOB");
        click(room.get(), room->button(step));
        offer written;
        ASSERT_EQ((lastRecord<offer, offer_unpack>(written)), Pupdate);
        EXPECT_STREQ(written.player, "BOB");
        EXPECT_EQ(written.status, step[0] == 'a' ? 'A' : 'R');
        EXPECT_EQ(written.type, 'P');
        EXPECT_EQ(written.proposal, 5);
        EXPECT_EQ(room->pending(), step[0] == 'a' ? kPendingAccept : kPendingReject);
        EXPECT_EQ(cursor(), kCursorWait);

        // Meanwhile: clicks are ignored, Enter in the chat leaves the request alone, and the
        // selected line moves on to another player.
        sent().clear();
        // One request at a time: while an answer is awaited, a click or a chat line must neither
        // send a packet nor replace the pending value, or the answer would be taken for that of
        // another request.
        click(room.get(), room->button("withdraw"));
        Field* chat = room->field("message");
        (void)chat->SetText("hello");
        key(room.get(), 13);
        EXPECT_TRUE(sent().empty());
        EXPECT_EQ(room->pending(), step[0] == 'a' ? kPendingAccept : kPendingReject);
        // BOB leaves and CAT is selected before the answer comes. A room request that took its
        // name from the list at this point would accept or reject the wrong player.
        answer(Aleft(0, String("BOB"), String("")));
        select("CAT");

        answerWith<Aupdate>("offer", written);
        const std::string room_request = step[0] == 'a' ? "Uaccept[5,BOB]" : "Ureject[5,BOB]";
        EXPECT_EQ(requests(), std::vector<std::string>{room_request});
        // Going back to 0 is what lets the room take clicks again.
        EXPECT_EQ(room->pending(), 0);
        EXPECT_EQ(cursor(), kCursorPointer);
        room.reset();
        serve();
    }
}

TEST_F(CandidateScreen, EachRequestWritesItsRecordThenSendsItsRoomRequest) {
    struct Case {
        int32_t own;
        const char* button; // null: Enter in the chat field
        uint8_t packet;
        const char* object;
        uint8_t pending;
        uint16_t answerKind;
        const char* roomRequest;
    } cases[] = {
        {0, "challenge", Pcreate, "offer", kPendingOffer, kind::Acreate, "Uoffer[5]"},
        {0, "withdraw", Pdelete, "offer", kPendingRetract, kind::Adelete, "Uretract[5]"},
        {1, "withdraw", Pupdate, "proposal", kPendingCancel, kind::Aupdate, "Ucancel[]"},
        {0, nullptr, Pcreate, "chat", kPendingChat, kind::Acreate, "Umessage[ALF,good luck]"},
    };
    // The first step writes to the registry, and the room request follows only once that write is
    // answered. Withdraw shows how own picks the path: a guest deletes his offer and sends
    // Uretract[5], the proposer updates the proposal and sends Ucancel[].
    for (const Case& c : cases) {
        open(c.own);
        fillRoom({}, {}, {});
        (void)requests();
        sent().clear();
        if (c.button) {
            click(room.get(), room->button(c.button));
        } else {
            (void)room->field("message")->SetText("good luck");
            key(room.get(), 13);
        }
        ASSERT_EQ(sent().size(), 1u) << c.object;
        EXPECT_EQ(sent()[0].packet.kind, c.packet) << c.object;
        EXPECT_STREQ(sent()[0].packet.u.obj.object, c.object);
        EXPECT_EQ(room->pending(), c.pending);
        // The answer is made without a record, so it says no more than its kind. Acreate answers
        // both the offer and the chat line; what tells them apart is the pending value, giving
        // Uoffer[5] in one case and Umessage[ALF,good luck] in the other.
        std::unique_ptr<Message> reply(newMessage(c.answerKind, nullptr));
        answer(*reply);
        EXPECT_EQ(requests(), std::vector<std::string>{c.roomRequest}) << c.object;
        EXPECT_EQ(room->pending(), 0);
        if (!c.button) {
            EXPECT_STREQ(room->field("message")->GetText(), "") << "sent, so cleared";
        }
        room.reset();
        serve();
    }
}

TEST_F(CandidateScreen, ARequestRefusedOrUnansweredLeavesNothingPending) {
    open(0);
    fillRoom({}, {}, {});
    // With gameMode at 1 the same click fails at once and leaves no wait behind. It has to go back
    // to 0 before the next part, which needs the request to get out.
    gameMode = 1;
    click(room.get(), room->button("challenge"));
    drain();
    EXPECT_EQ(room->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation failed|1"});

    gameMode = 0;
    owner->got.clear();
    click(room.get(), room->button("challenge"));
    EXPECT_EQ(room->pending(), kPendingOffer);
    // The ticks go straight into service(), so the test waits for no real time. The request must
    // give up by the last of exactly kAnswerTicks ticks.
    for (int i = 0; i < kAnswerTicks; ++i) {
        Mtime t;
        room->service(&t);
    }
    drain();
    EXPECT_EQ(room->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    EXPECT_EQ(errors(), std::vector<std::string>{"operation timed out|1"});
    EXPECT_EQ(owner->count(kind::Mtime), kAnswerTicks) << "the clock goes on up";

    owner->got.clear();
    click(room.get(), room->button("challenge"));
    // An error from the service ends the wait as well, and its own text reaches the player in
    // place of a general one.
    answer(Merror(String("You have already offered")));
    EXPECT_EQ(room->pending(), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{"You have already offered|1"});
}

TEST_F(CandidateScreen, AnswersThatFitNoRequestOnlyLeaveATrace) {
    open(0);
    fillRoom({}, {}, {});
    (void)requests();
    // Nothing is pending, so none of the three answers may lead to a room request. Each leaves a
    // line in the log instead, and the one for Aupdate begins with Proposer, not Candidate.
    for (uint16_t k : {kind::Acreate, kind::Aupdate, kind::Adelete}) {
        std::unique_ptr<Message> reply(newMessage(k, nullptr));
        answer(*reply);
    }
    EXPECT_TRUE(requests().empty());
    const std::string trace = log();
    for (const char* line :
         {"Candidate:service:Acreate unexpected case", "Proposer:service:Aupdate unexpected case",
          "Candidate:service:Adelete unexpected case"})
        EXPECT_NE(trace.find(line), std::string::npos) << line;
}

TEST_F(CandidateScreen, ParametersTakeTheirValuesFromTheService) {
    open(1);
    fillRoom({}, {}, parameters({{"Size", "19"}, {"Komi", "6"}}));
    // The value is found by the parameter's name: Komi stands at index 1, so 6 becomes 7 there.
    // Handicap is not in the list and ends as a log line.
    answer(Asetparam(String("Komi"), String("7")));
    EXPECT_STREQ(room->list("values")->GetField(1), "7");
    answer(Asetparam(String("Handicap"), String("2")));
    EXPECT_NE(log().find("Candidate::Service Unexpected case in Asetparam"), std::string::npos);

    // The choice from the parameter panel goes to the registry, then to the room.
    (void)room->list("parameters")->SetState(0);
    click(room.get(), room->button("setup"));
    serve();
    ASSERT_NE(room->paramBox(), nullptr);
    sent().clear();
    (void)requests();
    // Stands in for the panel's ok and is handed directly to the room, which takes the panel down
    // before service() returns. The panel supplies just the value 13; the name Size comes from the
    // row selected in the room.
    Mparambox_ok chosen{String("13")};
    room->service(&chosen);
    EXPECT_EQ(room->paramBox(), nullptr);
    ::parameter written;
    ASSERT_EQ((lastRecord<::parameter, parameter_unpack>(written)), Pupdate);
    EXPECT_STREQ(written.name, "Size");
    EXPECT_STREQ(written.value, "13");
    answerWith<Aupdate>("parameter", written);
    EXPECT_EQ(requests(), std::vector<std::string>{"Usetparam[Size,13]"});
}

TEST_F(CandidateScreen, ChatLinesArriveAtTheBottom) {
    open(0);
    const int lines = room->chatNames()->GetCount();
    ASSERT_GT(lines, 1);
    // Sends one line more than the list can hold. With four rows it would send P0 to P4: P4 ends
    // at index 3, P0 is pushed out and P1 moves up to index 0.
    for (int i = 0; i <= lines; ++i)
        answer(Amessage(String(("P" + std::to_string(i)).c_str()),
                        String(("line " + std::to_string(i)).c_str())));
    EXPECT_EQ(std::string(room->chatNames()->GetField(lines - 1)), "P" + std::to_string(lines));
    EXPECT_EQ(std::string(room->chatMessages()->GetField(lines - 1)),
              "line " + std::to_string(lines));
    EXPECT_EQ(std::string(room->chatNames()->GetField(0)), "P1") << "the oldest went out";
}

TEST_F(CandidateScreen, StartAndJoinAskToPlayWithTheKindLetter) {
    open(0, "M");
    fillRoom({}, {}, {});
    (void)requests();
    // The service's start notice and the player's click on join lead to the same request. Its
    // number is the character code of the kind letter, and 'M' is 77.
    answer(Astart());
    click(room.get(), room->button("join"));
    serve();
    EXPECT_EQ(requests(), (std::vector<std::string>{"Uplay[77]", "Uplay[77]"}));
}

// State 0 is a button that is up, state 2 one that is grey. Listing and state are checked together
// because they have to change together: a grey button must also stop taking clicks, as the
// withdraw click below shows.
TEST_F(CandidateScreen, AfterTheGameOnlyTheLastingButtonsReact) {
    open(1);
    fillRoom({}, {}, {});
    answer(Aendplay());
    for (const char* name : {"noticeboard", "cv", "paramup", "paramdown", "playerup", "playerdown",
                             "help", "vorn", "news"}) {
        EXPECT_TRUE(room->listed(room->button(name))) << name;
        EXPECT_EQ(room->button(name)->GetState(), 0) << name;
    }
    for (const char* name : {"start", "accept", "reject", "setup", "withdraw"}) {
        EXPECT_FALSE(room->listed(room->button(name))) << name;
        EXPECT_EQ(room->button(name)->GetState(), 2) << name;
    }
    sent().clear();
    click(room.get(), room->button("withdraw"));
    EXPECT_TRUE(sent().empty());
    click(room.get(), room->button("noticeboard"));
    drain();
    EXPECT_EQ(owner->count(kind::Mcandidate_notice), 1);
}

// The service closes the room: what was asked is no longer waited for, the player is told
// once however many ways the service says it, and only the way out is left.
TEST_F(CandidateScreen, ARoomClosedByTheServiceLeavesOnlyTheWayOut) {
    open(0);
    fillRoom({}, {}, {});
    (void)requests();
    click(room.get(), room->button("challenge"));
    // Makes sure there is a request to abandon; without it the later check for 0 would prove
    // nothing.
    ASSERT_EQ(room->pending(), kPendingOffer);
    owner->got.clear();
    // Acancel and Awithdrawn carry the same text for a guest, so the comparison below fails if the
    // second one is told as well.
    answer(Acancel());
    answer(Awithdrawn());
    answer(Alockout());
    EXPECT_TRUE(room->closed());
    EXPECT_EQ(errors(), std::vector<std::string>{"This game has been cancelled by the proposer|0"});
    EXPECT_EQ(owner->count(kind::Alockout), 1) << "the opener hears of it";
    EXPECT_EQ(room->pending(), 0);
    EXPECT_EQ(cursor(), kCursorPointer);
    // The offer's record answered late: the room is gone, so no room request follows.
    answer(Acreate(String("offer"), 0));
    // In an open room that Acreate would have completed the challenge and sent Uoffer[5].
    EXPECT_TRUE(requests().empty());
    for (const char* name : {"challenge", "join", "withdraw"})
        EXPECT_FALSE(room->listed(room->button(name))) << name;
    for (const char* name : {"noticeboard", "cv", "playerup", "help"})
        EXPECT_TRUE(room->listed(room->button(name))) << name;
    click(room.get(), room->button("noticeboard"));
    drain();
    EXPECT_EQ(owner->count(kind::Mcandidate_notice), 1);
}

// A dialog over the room (the error of a failed launch) is still up when play ends or the
// room closes: the room's buttons stay under it, and come back as they now are once it goes.
TEST_F(CandidateScreen, ButtonsChangedUnderADialogAreDrawnOnlyWhenItGoes) {
    // Reads the pixels actually on the screen within the button's rectangle. GetState() would not
    // do here, because the state may change under the dialog while the drawing has to wait.
    auto picture = [](const Button* b) {
        std::vector<int> out;
        const Rect r = b->GetRect();
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x) out.push_back(pixel(x, y));
        return out;
    };
    auto screen = [] {
        std::vector<int> out;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) out.push_back(pixel(x, y));
        return out;
    };
    // The first five names stay up after the end and the last four go grey. The check on want[0]
    // and want[7] relies on this order, with noticeboard as the one that is up and setup as the
    // grey one.
    const char* const names[] = {"noticeboard", "cv",     "paramup", "playerdown", "help",
                                 "start",       "accept", "setup",   "withdraw"};
    for (uint16_t end : {kind::Aendplay, kind::Alockout}) {
        const std::string what = messageName(end);
        // The room as it should look afterwards, with no dialog in the way.
        open(1);
        fillRoom({}, {}, {});
        // Used twice, once for the uncovered room and once under the dialog, so both rooms get the
        // very same notice.
        std::unique_ptr<Message> notice(newMessage(end, nullptr));
        answer(*notice);
        std::vector<std::vector<int>> want;
        for (const char* name : names) want.push_back(picture(room->button(name)));
        EXPECT_NE(want[0], want[7]) << what << ": up and grey look different";
        room.reset();
        serve();

        open(1);
        fillRoom({}, {}, {});
        auto dialog = std::make_unique<DispError>("Cannot run game", room->self(), 1);
        // Lets the dialog appear before the screen is recorded; otherwise its own drawing would
        // count as a change.
        serve();
        const std::vector<int> under = screen();
        answer(*notice);
        EXPECT_TRUE(screen() == under) << what << ": nothing drawn over the dialog";
        dialog.reset();
        serve();
        for (size_t i = 0; i < std::size(names); ++i)
            EXPECT_EQ(picture(room->button(names[i])), want[i]) << what << " " << names[i];
        click(room.get(), room->button("noticeboard"));
        drain();
        EXPECT_EQ(owner->count(kind::Mcandidate_notice), 1) << what;
        room.reset();
        // The owner outlives both rounds, and a Mcandidate_notice left from the first would make
        // the second count 2.
        owner->got.clear();
        serve();
    }
}

// A notice over the room while its CV panel is open: the notice's Continue leaves the panel
// as it was, with the room grey beneath it, and the panel's ok brings the whole room back.
TEST_F(CandidateScreen, ANoticeOverTheCvPanelLeavesTheRoomBeneathItUntilThePanelGoes) {
    // The screen below the chat's field, whose focus the click on the CV button took away, and
    // so away from the cursors too.
    auto below = [] { return pixels(0, 140, 640, 340); };
    open(0);
    fillRoom(users({{"BOB", 'P'}}), {}, {});
    // The CV button refuses to open its panel when no player is selected.
    select("BOB");
    click(room.get(), room->button("cv"));
    serve();
    PlayerCV* cv = room->playerCV();
    ASSERT_NE(cv, nullptr);
    const std::vector<int> withPanel = below();
    auto notice =
        std::make_unique<DispError>("Your offer to play has been accepted", room->self(), 0);
    serve();
    // Without this the comparison after the notice goes could succeed simply because the notice
    // never appeared.
    EXPECT_NE(below(), withPanel) << "the notice is up";
    notice.reset();
    serve();
    EXPECT_TRUE(below() == withPanel) << "nothing of the room drawn over the panel";
    const char* const arrows[] = {"paramup", "paramdown", "playerup", "playerdown"};
    // The notice is gone but the CV panel is not, so the arrows must still be grey; they come up
    // only after the panel's ok.
    for (const char* name : arrows) EXPECT_EQ(room->button(name)->GetState(), 2) << name;
    click(cv, cv->ok());
    serve();
    ASSERT_EQ(room->playerCV(), nullptr);
    for (const char* name : arrows) EXPECT_EQ(room->button(name)->GetState(), 0) << name;
    // Drawn up where the panel's put-back picture had them grey.
    const std::vector<int> whole = below();
    room.reset();
    serve();
    open(0);
    fillRoom(users({{"BOB", 'P'}}), {}, {});
    // BOB is selected again so that his highlighted row is the same in both pictures.
    select("BOB");
    EXPECT_TRUE(below() == whole) << "the room as a room never covered";
}

// The room going with both its panels open: its bar first, then the CV panel and the parameter
// panel with their own lines, the owner restored, and the stop line last.
TEST_F(CandidateScreen, ClosingTheRoomTakesItsPanelsDownInOrder) {
    // The player's own room, because a guest has no setup button to open the parameter panel with.
    open(1);
    fill(7, users({{"BOB", 'P'}}));
    fill(8, {});
    // The parameters still being read.
    const auto params = parameters({{"Size", "19"}});
    // Sent by hand in place of fill(), which would complete the browser: the open and one read are
    // answered, and the reading is left unfinished.
    reply(Ropen, 9);
    reply(Rread, 9, &params);
    (void)room->list("players")->SetState(0);
    click(room.get(), room->button("cv"));
    serve();
    ASSERT_NE(room->playerCV(), nullptr);
    // The panel greys the room; restored by hand, the room takes the second click.
    Mrestore restore;
    room->service(&restore);
    (void)room->list("parameters")->SetState(0);
    click(room.get(), room->button("setup"));
    serve();
    ASSERT_NE(room->paramBox(), nullptr);
    owner->got.clear();
    // Marks the end of the log so far, so that the comparison covers just what the closing writes.
    // The ~Common block comes twice, first for the room's own bar and then for that of the
    // parameter panel.
    const size_t before = log().size();
    room.reset();
    serve();
    EXPECT_EQ(log().substr(before),
              "~Candidate\n"
              "~Common\nafter ~helpbt\nafter ~quitbt\nafter ~newsbt\nafter ~vornbt\n"
              "~PlayerCV\n"
              "~ParamBox\n"
              "~Common\nafter ~helpbt\nafter ~quitbt\nafter ~newsbt\nafter ~vornbt\n"
              "ParamBox::stop()\n"
              "Candidate::stop()\n");
    // The exact list matters: one Mrestore undoes the Mgrey from the opening, and closing the
    // panels along with the room must not send the owner a second.
    EXPECT_EQ(owner->kinds(), std::vector<uint16_t>{kind::Mrestore});
    EXPECT_EQ(cursor(), kCursorPointer);
}

} // namespace
