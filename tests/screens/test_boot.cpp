// The start-up controller: which screen follows which message, pages and error screens for
// whoever asks, the end of the program, and the log lines of what nobody handled.
#include "screens/Boot.h"
#include "screens/DispError.h"
#include "screens/NickName.h"
#include "screens/Password.h"
#include "screens/Setup.h"
#include "tests/screens/screen_fixture.h"
#include "ui/Field.h"

namespace {
using screentest::put;
using screentest::ScreenTest;

// A page or controller of another folder, counted while it lives.
class StandIn : public Process {
  public:
    // Each construction adds one to the shared count and the destructor takes it off, so a test
    // can tell a page that was replaced from one that is still alive. The owner is kept so that a
    // test can check which address Boot passed on.
    explicit StandIn(Address owner) : Process("StandIn"), owner(owner) { ++live; }
    ~StandIn() override { --live; }
    Address owner;
    static int live;
};
int StandIn::live = 0;
// Has the shape of an entry in bootScreens, so a test can plug it in for a real page. The caller
// gets a bare pointer and has to delete it; the tests see that through the live count.
Process* makeStandIn(Address owner) {
    return new StandIn(owner);
}

class BootTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // The table is global and tests overwrite its entries, so a copy is taken before anything
        // changes it.
        saved = bootScreens;
        StandIn::live = 0;
        boot = std::make_unique<Boot>();
    }
    void TearDown() override {
        // Boot goes first, while the rest of the fixture is still up and its pages still count
        // down; only then does the table get back the entries this test found.
        boot.reset();
        bootScreens = saved;
        ScreenTest::TearDown();
    }
    // Runs the handler directly on a temporary, which dies when the call's statement ends, so Boot
    // may only borrow it. Whatever Boot posts in answer waits on the bus until drain().
    void send(Message&& message) { boot->service(&message); }
    // What waits on "L" for Boot, taken off without delivering it.
    std::vector<uint16_t> queuedForBoot() {
        // Empties the whole bus: messages for other screens are dropped as well, and none is
        // delivered. Call it only when nothing else queued is still needed.
        std::vector<uint16_t> out;
        while (localBus->ready() > 0) {
            std::unique_ptr<Message> m(localBus->read());
            if (m && m->target() == boot->self()) out.push_back(m->kind());
        }
        return out;
    }
    std::unique_ptr<Boot> boot;
    BootScreens saved;
};

TEST_F(BootTest, BeginShowsTheNicknameScreenWithTheDefaultNickname) {
    send(Mboot_begin());
    drain();
    ASSERT_NE(boot->nickName(), nullptr);
    EXPECT_STREQ(boot->nickName()->nameField()->GetText(), "ALF");
    EXPECT_EQ(boot->nickName()->owner(), boot->self());
    EXPECT_NE(log().find("Boot()\n"), std::string::npos);
}

TEST_F(BootTest, ConnectTakesAStoredPasswordOrAsksForOne) {
    struct Row {
        const char* typed;
        const char* users;
        bool asks;
        const char* password; // the configuration's current password afterwards, when not asked
        const char* why;
    } rows[] = {
        {"ALF", "[users]\n  ALF=SECRET\n", false, "SECRET", "stored"},
        {"alf", "[users]\n  ALF=SECRET\n", false, "SECRET", "capitalised before the lookup"},
        {"BOB", "[users]\n  ALF=SECRET\n  BOB=\n", true, "", "stored empty: asked for"},
        {"CAT", "[users]\n  ALF=SECRET\n", true, "", "not stored"},
    };
    for (const Row& r : rows) {
        // Every row starts from a freshly written file, because a connect saves the nickname and
        // would otherwise change what the next row reads.
        put("users.ini", std::string("[default]\n  nickname=ALF\n") + r.users);
        send(Mboot_begin());
        drain();
        param->nickname = r.typed;
        // Cleared so that a SECRET left by the row before cannot pass for one looked up in this
        // row.
        param->password = "";
        send(Mnickname_connect());
        EXPECT_EQ(boot->nickName(), nullptr) << r.why;
        // Taken without a drain, so that the connect message is only counted and Boot never acts
        // on it. For "alf" the lookup finds ALF=SECRET, so one Mvk_connect waits and no password
        // screen is up.
        std::vector<uint16_t> queued = queuedForBoot();
        const bool connects = std::count(queued.begin(), queued.end(), kind::Mvk_connect) == 1;
        EXPECT_EQ(boot->password() != nullptr, r.asks) << r.why;
        EXPECT_EQ(connects, !r.asks) << r.why;
        if (!r.asks) {
            EXPECT_STREQ(param->password.c_str(), r.password) << r.why;
        }
        // Sent in every row, so Boot has to take it whether or not a password screen is open.
        send(Mpassword_cancel());
        drain();
    }
}

TEST_F(BootTest, ConnectSavesTheNicknameInCapitalsAsTheDefault) {
    send(Mboot_begin());
    drain();
    param->nickname = "zed";
    send(Mnickname_connect());
    // Read with no drain after the connect, so the file has to be written while the message is
    // being handled.
    EXPECT_NE(screentest::slurp("users.ini").find("nickname=ZED"), std::string::npos);
}

TEST_F(BootTest, AUsersFileThatCannotBeUpdatedSendsThePlayerBackToTheNicknameScreen) {
    send(Mboot_begin());
    drain();
    // Removed only once the nickname screen is up, so the failure comes from the connect and not
    // from the start.
    std::remove("users.ini");
    param->nickname = "ALF";
    send(Mnickname_connect());
    ASSERT_NE(boot->nickName(), nullptr) << "never an empty screen";
    // The new nickname screen is there straight away, but the error travels as a message and its
    // dialog opens only when the bus is drained.
    drain();
    ASSERT_NE(boot->dispError(), nullptr);
    EXPECT_STREQ(boot->dispError()->text().c_str(), "Unable to update users.ini");
    EXPECT_EQ(boot->dispError()->owner(), boot->nickName()->self());
    EXPECT_EQ(boot->password(), nullptr);
}

TEST_F(BootTest, EscEndsTheProgramAndKeysReachTheLogMasked) {
    // A fresh object, so that no exit requested earlier is counted here. It is replaced again at
    // the end, so the exit this test causes does not reach later ones.
    delete errorObject;
    errorObject = new Error;
    send(Mkey(int16_t('s')));
    send(Mkey(int16_t(259)));
    EXPECT_EQ(errorObject->exitRequested(), 0);
    send(Mkey(int16_t(27)));
    EXPECT_NE(errorObject->exitRequested(), 0);
    EXPECT_EQ(errorObject->code(), 0);
    const std::string text = log();
    EXPECT_NE(text.find("Boot got key *\n"), std::string::npos) << text;
    // 115 is the character code of 's', the form an unmasked letter would take in the log; 259
    // lies beyond the letters and is logged as it is.
    EXPECT_EQ(text.find("Boot got key 115"), std::string::npos) << "a typed letter never shows";
    EXPECT_NE(text.find("Boot got key 259\n"), std::string::npos);
    // The three lines must be adjacent and in this order: the exit is requested first, and the key
    // is logged after it.
    EXPECT_NE(text.find("Error::exit called\nError::rawexit called\nBoot got key 27\n"),
              std::string::npos)
        << text;
    delete errorObject;
    errorObject = new Error;
}

TEST_F(BootTest, QuitOnTheNicknameScreenEndsTheProgramWithZero) {
    delete errorObject;
    errorObject = new Error;
    send(Mboot_begin());
    drain();
    send(Mnickname_quit());
    // Checked without a drain: the screen is closed while the message is handled.
    EXPECT_EQ(boot->nickName(), nullptr);
    EXPECT_NE(errorObject->exitRequested(), 0);
    EXPECT_EQ(errorObject->code(), 0);
    delete errorObject;
    errorObject = new Error;
}

TEST_F(BootTest, APageOpenedAgainReplacesTheOneThatIsOpen) {
    bootScreens.help = makeStandIn;
    bootScreens.about = makeStandIn;
    bootScreens.news = makeStandIn;
    struct Row {
        Message* (*open)(int32_t owner);
        Process* (Boot::*held)() const;
        Message* (*close)();
        const char* what;
    } rows[] = {
        {[](int32_t o) -> Message* { return new Mhelp(o); }, &Boot::help,
         []() -> Message* { return new Mhelp_leave; }, "help"},
        {[](int32_t o) -> Message* { return new Mabout(o); }, &Boot::about,
         []() -> Message* { return new Mabout_ok; }, "about"},
        {[](int32_t o) -> Message* { return new Mnews(o); }, &Boot::news,
         []() -> Message* { return new Mnews_leave; }, "news"},
    };
    // Both opens come before any close. The count of 1 shows that the first page was destroyed,
    // and owner 42 shows that the survivor is the second.
    for (const Row& r : rows) {
        std::unique_ptr<Message> first(r.open(41));
        std::unique_ptr<Message> second(r.open(42));
        boot->service(first.get());
        boot->service(second.get());
        EXPECT_EQ(StandIn::live, 1) << r.what;
        ASSERT_NE((boot.get()->*r.held)(), nullptr);
        // The cast holds because all three factories were set to makeStandIn above.
        EXPECT_EQ(static_cast<StandIn*>((boot.get()->*r.held)())->owner, Address(42))
            << "owned by the screen that asked";
        std::unique_ptr<Message> leave(r.close());
        boot->service(leave.get());
        EXPECT_EQ(StandIn::live, 0) << r.what;
        EXPECT_EQ((boot.get()->*r.held)(), nullptr);
    }
}

// Errors that come while one is up wait their turn: each is shown, in order, once the one
// before it has been acknowledged, and the owner is greyed and restored once for each.
TEST_F(BootTest, ErrorsThatComeTogetherAreShownOneAfterTheOther) {
    const char* const texts[] = {"one", "two", "three"};
    for (const char* text : texts) send(Mdisperror(String(text), owner->self().value(), 1));
    drain();
    // At i = 1, "two" is up, one error still waits, the owner has been greyed twice and restored
    // once.
    for (size_t i = 0; i < 3; ++i) {
        ASSERT_NE(boot->dispError(), nullptr) << texts[i];
        EXPECT_STREQ(boot->dispError()->text().c_str(), texts[i]);
        EXPECT_EQ(boot->dispError()->owner(), owner->self()) << texts[i];
        EXPECT_EQ(boot->errorsWaiting(), 2 - i);
        EXPECT_EQ(owner->count(kind::Mgrey), int(i + 1)) << "one dialog up at a time";
        EXPECT_EQ(owner->count(kind::Mrestore), int(i));
        send(Mdisperror_continue());
        drain();
    }
    EXPECT_EQ(boot->dispError(), nullptr);
    EXPECT_EQ(owner->count(kind::Mrestore), 3);

    // A waiting error whose screen has gone meanwhile still shows; its Continue then comes
    // here, so the dialog does not stay for good.
    auto gone = std::make_unique<screentest::Recorder>();
    // Taken while the recorder lives, since the error has to name an address that no longer
    // answers when its turn comes.
    const Address goneAt = gone->self();
    send(Mdisperror(String("first"), owner->self().value(), 1));
    send(Mdisperror(String("left behind"), goneAt.value(), 1));
    gone.reset();
    send(Mdisperror_continue());
    drain();
    ASSERT_NE(boot->dispError(), nullptr);
    EXPECT_STREQ(boot->dispError()->text().c_str(), "left behind");
    EXPECT_EQ(boot->dispError()->owner(), boot->self());
    send(Mdisperror_continue());
    EXPECT_EQ(boot->dispError(), nullptr);
}

// The Setup screen opened with none of its three files there: the player reads each of
// its three errors in turn, as they came.
TEST_F(BootTest, SetupsThreeMissingFilesAreEachShown) {
    bootScreens.setup = openSetup;
    send(Mboot_begin());
    drain();
    ASSERT_NE(boot->nickName(), nullptr);
    // Removed after the nickname screen has opened, so only Setup meets the missing files.
    for (const char* f : {"game.dat", "modem.dat", "vornakel.ini"}) std::remove(f);
    boot->nickName()->service(std::make_unique<Mnickname_setup>().get());
    drain();
    std::vector<std::string> shown;
    // The bound is above the three expected, so an extra dialog shows up in the comparison, while
    // one that refuses to close cannot loop forever.
    for (int i = 0; i < 5 && boot->dispError(); ++i) {
        shown.push_back(boot->dispError()->text().c_str());
        click(boot->dispError(), Point(334, 269));
        drain();
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Cannot read game.dat", "Cannot read modem.dat",
                                               "Cannot read vornakel.ini"}));
    EXPECT_EQ(boot->dispError(), nullptr);
}

TEST_F(BootTest, TheNoticeboardFollowsTheLogOnAndItsEndShowsTheNicknameScreenWithItsText) {
    bootScreens.noticeBoard = makeStandIn;
    vkWaitLimits.disconnect = 1;
    send(Mboot_begin());
    drain();
    send(Mpleasewait_ok());
    EXPECT_EQ(boot->nickName(), nullptr);
    ASSERT_NE(boot->noticeBoard(), nullptr);
    EXPECT_EQ(static_cast<StandIn*>(boot->noticeBoard())->owner, boot->self());
    // A page and a dialog opened during the visit: their owners go with it, and so do they.
    bootScreens.news = makeStandIn;
    send(Mnews(owner->self().value()));
    send(Mdisperror(String("Download complete"), owner->self().value(), 0));
    // The noticeboard and the news page; the error dialog is not a StandIn and is not counted.
    ASSERT_EQ(StandIn::live, 2);
    send(Mnotice_end(String("Connection to Vornakel lost - try again")));
    EXPECT_EQ(boot->noticeBoard(), nullptr);
    EXPECT_EQ(boot->news(), nullptr);
    EXPECT_EQ(StandIn::live, 0);
    ASSERT_NE(boot->nickName(), nullptr);
    drain();
    ASSERT_NE(boot->dispError(), nullptr);
    // The text is the visit's end reason and not "Download complete", so the earlier dialog went
    // with its visit instead of holding this one back.
    EXPECT_STREQ(boot->dispError()->text().c_str(), "Connection to Vornakel lost - try again");
    vkWaitLimits = VkWaitLimits{};
}

TEST_F(BootTest, WhatNobodyHandledIsLoggedAndOtherwiseIgnored) {
    send(Mtime());
    send(Mgrey());
    send(Mrestore());
    // Read once after all three messages: Mtime is logged by name, while Mgrey and Mrestore pass
    // without such a line.
    const std::string text = log();
    EXPECT_NE(text.find("Boot got unexpected message Mtime"), std::string::npos) << text;
    EXPECT_EQ(text.find("unexpected message Mgrey"), std::string::npos);
    EXPECT_EQ(text.find("unexpected message Mrestore"), std::string::npos);
}

} // namespace
