// The registration form over the whole road to the test service: what the service's registry
// holds after a registration and an update, its refusals, a service that stops answering, and
// a line that ends under the registration.
#include "comms/CommStack.h"
#include "platform/clock.h"
#include "platform/modem.h"
#include "platform/termserver.h"
#include "screens/Register.h"
#include "service/record.h"
#include "tests/screens/screen_fixture.h"
#include "tools/road.h"
#include "ui/Field.h"
#include "ui/TextBox.h"
#include "ui/keyboard.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// This file's own names, kept apart from those of the other files of its test program.
namespace registerroad {

namespace {
using screentest::ScreenTest;

const char* const kPlayers = "ALF,SECRET\nBOB,PW\n";
constexpr Point kRegisterOrSave(353, 368);
constexpr Point kMarketing(477, 332);

Point middle(const Field* f) {
    const Rect r = f->GetRect();
    return Point(int16_t(r.x + r.width / 2), int16_t(r.y + r.height / 2));
}

class RegisterRoadTest : public ScreenTest {
  protected:
    RegisterRoadTest() { openApi = false; }
    void SetUp() override {
        ScreenTest::SetUp();
        vkAbortFlag.store(0);
        road = std::make_unique<Road>(kPlayers);
        ASSERT_TRUE(road->ready()) << road->problem();
        ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    }
    void TearDown() override {
        screen.reset();
        drain();
        (void)vkDisconnect();
        road.reset();
        ScreenTest::TearDown();
    }
    void logOn(const char* nickname, const char* password) {
        player record;
        ASSERT_EQ(vkLogin(nickname, password, &record), 0) << vkErrorText;
    }
    Register* open(int mode, const char* nickname, const char* password) {
        param->nickname = nickname;
        param->password = password;
        screen = std::make_unique<Register>(owner->self(), mode);
        drain();
        return screen.get();
    }
    // The main loop's part: both ends polled, answers delivered, until the owner has a
    // message of the kind.
    bool await(uint16_t kind) {
        for (int pass = 0; pass < 4000 && owner->count(kind) == 0; ++pass) {
            road->settle(1);
            vkDispatch();
            drain();
        }
        return owner->count(kind) > 0;
    }
    player* stored(const char* nickname) {
        return const_cast<player*>(road->registry.find(nickname));
    }
    std::unique_ptr<Register> screen;
    std::unique_ptr<Road> road;
};

TEST_F(RegisterRoadTest, ANewPlayerIsCreatedWithEveryFieldOfTheForm) {
    Register* s = open(0, "newbie", "pw");
    (void)s->firstField()->SetText("Nora");
    (void)s->lastField()->SetText("Newbie");
    (void)s->addressField(3)->SetText("Fourth line");
    (void)s->postcodeField()->SetText("AB1 2CD");
    (void)s->cvBox()->SetText("plays go\nand chess");
    (void)s->callbackField()->SetText("0123 456");
    click(s, kMarketing);
    click(s, kRegisterOrSave);
    EXPECT_EQ(s->busy(), Register::Creating);
    EXPECT_EQ(displaySet->display->Cursor(), 1) << "the wait cursor";
    // Clicks are dropped while the request is out.
    click(s, kRegisterOrSave);
    ASSERT_TRUE(await(kind::Mregister_end)) << owner->first(kind::Mdisperror);
    EXPECT_EQ(owner->count(kind::Mdisperror), 0);
    const player* p = stored("NEWBIE");
    ASSERT_NE(p, nullptr) << "created in capitals";
    EXPECT_STREQ(p->password, "PW");
    EXPECT_STREQ(p->firstname, "Nora");
    EXPECT_STREQ(p->lastname, "Newbie");
    EXPECT_STREQ(p->address1, "");
    EXPECT_STREQ(p->address4, "Fourth line");
    EXPECT_STREQ(p->postcode, "AB1 2CD");
    EXPECT_EQ(std::strncmp(p->cv, "plays go\nand chess", 18), 0) << p->cv;
    EXPECT_STREQ(p->callbacknumber, "0123 456");
    EXPECT_EQ(p->sendmarketing, 'N') << "the toggle down";
    EXPECT_STREQ(param->nickname.c_str(), "NEWBIE");
    EXPECT_STREQ(param->password.c_str(), "PW");
    EXPECT_STREQ(s->nameField()->GetText(), "newbie") << "the field keeps the text as typed";
    EXPECT_EQ(displaySet->display->Cursor(), 0);
    // The new player can log on.
    player record;
    EXPECT_EQ(vkLogin("newbie", "pw", &record), 0) << vkErrorText;
}

TEST_F(RegisterRoadTest, ATakenNicknameIsRefusedAndTheFormStaysAsTyped) {
    Register* s = open(0, "bob", "other");
    (void)s->firstField()->SetText("Not Bob");
    click(s, kRegisterOrSave);
    ASSERT_TRUE(await(kind::Mdisperror));
    EXPECT_EQ(owner->first(kind::Mdisperror), "[" + std::string(registryNicknameTaken) + "," +
                                                  std::to_string(s->self().value()) + ",1]");
    EXPECT_EQ(s->busy(), Register::Idle);
    EXPECT_EQ(displaySet->display->Cursor(), 0);
    EXPECT_STREQ(s->firstField()->GetText(), "Not Bob");
    EXPECT_STREQ(stored("BOB")->password, "PW") << "the account is untouched";
    EXPECT_EQ(owner->count(kind::Mregister_end), 0);
}

// Once the players registered from the player's address within the hour are at their bound,
// the form's registration is refused with the service's own reason on the error screen, and
// nobody is made.
TEST_F(RegisterRoadTest, ARegistrationPastItsAddresssBoundIsRefusedWithTheReason) {
    RegistryVisit elsewhere;
    elsewhere.address = [] { return std::string("127.0.0.1"); }; // the road's line's too
    std::vector<uint8_t> line(kRecordLineMax);
    for (int i = 0; i < ServiceRegistry::kRegistrationsPerAddress; ++i) {
        if (i % ServiceRegistry::kRegistrationsPerLine == 0) elsewhere.registered = 0;
        player record{};
        std::snprintf(record.nickname, sizeof record.nickname, "EARLIER%d", i);
        RegPacket p{};
        p.kind = Pcreate;
        std::strcpy(p.u.obj.object, "player");
        p.u.obj.size = player_pack(&record, line.data());
        p.u.obj.data = line.data();
        ASSERT_EQ(road->registry.handle(p, elsewhere).front().kind, Rcreate) << i;
    }
    Register* s = open(0, "latecomer", "pw");
    click(s, kRegisterOrSave);
    ASSERT_TRUE(await(kind::Mdisperror));
    EXPECT_EQ(owner->first(kind::Mdisperror), "[" + std::string(registryTooManyFromAddress) + "," +
                                                  std::to_string(s->self().value()) + ",1]");
    EXPECT_EQ(s->busy(), Register::Idle);
    EXPECT_EQ(stored("LATECOMER"), nullptr);
    EXPECT_EQ(owner->count(kind::Mregister_end), 0);
}

TEST_F(RegisterRoadTest, ThePlayersOwnRecordIsShownAndSavedBack) {
    logOn("ALF", "SECRET");
    player* p = stored("ALF");
    std::strcpy(p->firstname, "Alfred");
    std::strcpy(p->cv, "one\n\ntwo");
    std::strcpy(p->callbacknumber, "555");
    p->sendmarketing = 'N';
    p->blacklisted = 'Y';
    Register* s = open(1, "ALF", "SECRET");
    EXPECT_EQ(s->busy(), Register::Finding);
    for (int pass = 0; pass < 4000 && s->busy() != Register::Idle; ++pass) {
        road->settle(1);
        vkDispatch();
        drain();
    }
    ASSERT_EQ(s->busy(), Register::Idle) << owner->first(kind::Mdisperror);
    EXPECT_STREQ(s->firstField()->GetText(), "Alfred");
    EXPECT_STREQ(s->passwordField()->GetText(), "SECRET");
    EXPECT_STREQ(s->cvBox()->GetField(0), "one");
    EXPECT_STREQ(s->cvBox()->GetField(1), "two") << "the empty line dropped";
    EXPECT_EQ(s->marketingToggle()->GetState(), 1);
    EXPECT_STREQ(s->nameField()->GetText(), "ALF");

    (void)s->callbackField()->SetText("0800 111");
    (void)s->passwordField()->SetText("newpw");
    click(s, kRegisterOrSave);
    ASSERT_TRUE(await(kind::Mregister_end)) << owner->first(kind::Mdisperror);
    EXPECT_STREQ(p->callbacknumber, "0800 111");
    EXPECT_STREQ(p->password, "NEWPW");
    EXPECT_STREQ(p->firstname, "Alfred");
    EXPECT_STREQ(p->cv, "one\n\ntwo") << "the CV left alone goes back as it came";
    EXPECT_EQ(p->blacklisted, 'Y') << "what the service keeps is not the player's to change";
    EXPECT_STREQ(param->callbackNumber.c_str(), "0800 111");
    EXPECT_STREQ(param->password.c_str(), "NEWPW");
}

// A record as other clients of the service write it: carriage returns before the CV's breaks,
// tabs, letters past ASCII. Saved untouched it goes back byte for byte; an edit is held to what
// the player typed, and bytes he typed that no record carries are still refused.
TEST_F(RegisterRoadTest, BytesNoKeyTypesGoBackAsTheyCameAndOnlyWhatIsTypedIsChecked) {
    logOn("ALF", "SECRET");
    player* p = stored("ALF");
    const std::string cv = "Plays chess\r\n\tand go \xE9t\xE9\r\nat the club\r\n";
    constexpr Point kCvFirstLine(300, 244);
    const struct {
        const char* what;
        std::function<void(Register*)> edit;
        const char* firstname;
        std::string cv;
        const char* callback;
        const char* refused; // null: saved
    } rows[] = {
        {"untouched", [](Register*) {}, "Al\tf", cv, "555", nullptr},
        {"a word typed at the CV's start",
         [&](Register* s) {
             click(s, kCvFirstLine);
             key(s, kKeyHome);
             type(s, "He ");
         },
         "Al\tf", "He Plays chess\r\n\tand go \xE9t\xE9\r\nat the club\r", "555", nullptr},
        {"a word typed after a click past the end of the CV's first line",
         [&](Register* s) {
             click(s, Point(kCvFirstLine.x + 200, kCvFirstLine.y));
             type(s, " well");
         },
         "Al\tf", "Plays chess well\r\n\tand go \xE9t\xE9\r\nat the club\r", "555", nullptr},
        {"letters typed after a tab",
         [](Register* s) {
             click(s, middle(s->firstField()));
             key(s, kKeyEnd);
             type(s, "red");
         },
         "Al\tfred", cv, "555", nullptr},
        {"a letter of the tab's taken out",
         [](Register* s) {
             click(s, middle(s->firstField()));
             key(s, kKeyEnd);
             key(s, kKeyBackspace);
         },
         "Al\t", cv, "555", nullptr},
        {"a byte no key types put in a field",
         [](Register* s) { (void)s->callbackField()->SetText("555\t1"); }, "Al\tf", cv, "555",
         "Call-back numbers must be letters, digits and punctuation"},
        {"a second tab in a field that had one",
         [](Register* s) { (void)s->firstField()->SetText("Al\tf\t"); }, "Al\tf", cv, "555",
         "First names must be letters, digits and punctuation"},
        {"a changed password is still one to type",
         [](Register* s) { (void)s->passwordField()->SetText("se\tcret"); }, "Al\tf", cv, "555",
         "Passwords must be alphanumeric"},
    };
    for (const auto& r : rows) {
        std::strcpy(p->firstname, "Al\tf");
        std::strcpy(p->address2, "Caf\xE9 Row");
        std::strcpy(p->postcode, "AB1\t2CD");
        std::strcpy(p->cv, cv.c_str());
        std::strcpy(p->callbacknumber, "555");
        Register* s = open(1, "ALF", "SECRET");
        for (int pass = 0; pass < 4000 && s->busy() != Register::Idle; ++pass) {
            road->settle(1);
            vkDispatch();
            drain();
        }
        ASSERT_EQ(s->busy(), Register::Idle) << r.what << owner->first(kind::Mdisperror);
        r.edit(s);
        click(s, kRegisterOrSave);
        if (r.refused) {
            drain();
            EXPECT_EQ(owner->first(kind::Mdisperror), "[" + std::string(r.refused) + "," +
                                                          std::to_string(s->self().value()) + ",1]")
                << r.what;
            EXPECT_EQ(s->busy(), Register::Idle) << r.what << ": nothing sent";
        } else {
            ASSERT_TRUE(await(kind::Mregister_end)) << r.what << owner->first(kind::Mdisperror);
        }
        EXPECT_EQ(std::string(p->firstname), r.firstname) << r.what;
        EXPECT_EQ(std::string(p->address2), "Caf\xE9 Row") << r.what;
        EXPECT_EQ(std::string(p->postcode), "AB1\t2CD") << r.what;
        EXPECT_EQ(std::string(p->cv), r.cv) << r.what;
        EXPECT_EQ(std::string(p->callbacknumber), r.callback) << r.what;
        EXPECT_STREQ(p->password, "SECRET") << r.what;
        screen.reset();
        drain();
        owner->got.clear();
    }
}

// The details came and the line then went: the update the client API refuses at once is
// shown, and the form stays as the player left it.
TEST_F(RegisterRoadTest, AnUpdateRefusedAtOnceLeavesTheFormIdleWithItsText) {
    logOn("ALF", "SECRET");
    std::strcpy(stored("ALF")->firstname, "Alfred");
    Register* s = open(1, "ALF", "SECRET");
    for (int pass = 0; pass < 4000 && s->busy() != Register::Idle; ++pass) {
        road->settle(1);
        vkDispatch();
        drain();
    }
    ASSERT_STREQ(s->firstField()->GetText(), "Alfred") << owner->first(kind::Mdisperror);
    (void)vkDisconnect();
    (void)s->firstField()->SetText("Alf");
    click(s, kRegisterOrSave);
    drain();
    EXPECT_EQ(owner->first(kind::Mdisperror),
              "[operation failed," + std::to_string(s->self().value()) + ",1]");
    EXPECT_EQ(s->busy(), Register::Idle);
    EXPECT_EQ(displaySet->display->Cursor(), 0);
    EXPECT_STREQ(s->firstField()->GetText(), "Alf");
    EXPECT_STREQ(stored("ALF")->firstname, "Alfred");
}

// A find that the service never answers: once it is given up, the details cannot be saved, as
// the blank fields would blank the record.
TEST_F(RegisterRoadTest, DetailsThatNeverCameAreNotSaved) {
    logOn("ALF", "SECRET");
    std::strcpy(stored("ALF")->firstname, "Alfred");
    std::strcpy(stored("ALF")->cv, "Plays chess");
    road->settle(200);
    const int frames = road->lastSession()->link().counters().frames_in;
    road->options.faults.silent_after = frames;
    Register* s = open(1, "ALF", "SECRET");
    ASSERT_EQ(s->busy(), Register::Finding);
    pc_clock_advance(registerAnswerSeconds);
    for (int i = 0; i < 5 && s->busy() != Register::Idle; ++i) {
        (void)vkPoll();
        drain();
    }
    ASSERT_EQ(s->busy(), Register::Idle);
    owner->got.clear();
    (void)s->callbackField()->SetText("0800 111");
    click(s, kRegisterOrSave);
    drain();
    EXPECT_EQ(owner->first(kind::Mdisperror), "[" + std::string(kDetailsNotArrivedText) + "," +
                                                  std::to_string(s->self().value()) + ",1]");
    EXPECT_EQ(s->busy(), Register::Idle) << "nothing sent";
    EXPECT_STREQ(stored("ALF")->cv, "Plays chess");
}

TEST_F(RegisterRoadTest, AServiceThatNeverAnswersEndsTheWaitAfterTheTimeLimit) {
    // A second connection whose service goes silent once the connection is made.
    road->settle(200);
    const int frames = road->lastSession()->link().counters().frames_in;
    ASSERT_GT(frames, 0);
    (void)vkDisconnect();
    road->options.faults.silent_after = frames;
    ASSERT_EQ(vkConnect(), 0) << vkErrorText;
    road->settle(200);
    Register* s = open(0, "newbie", "pw");
    click(s, kRegisterOrSave);
    ASSERT_EQ(s->busy(), Register::Creating);
    pc_clock_advance(registerAnswerSeconds - 1);
    for (int i = 0; i < 5; ++i) {
        (void)vkPoll();
        drain();
    }
    EXPECT_EQ(s->busy(), Register::Creating) << "not before the limit";
    pc_clock_advance(1);
    for (int i = 0; i < 5 && s->busy() != Register::Idle; ++i) {
        (void)vkPoll();
        drain();
    }
    EXPECT_EQ(s->busy(), Register::Idle);
    EXPECT_EQ(owner->first(kind::Mdisperror),
              "[operation timed out," + std::to_string(s->self().value()) + ",1]");
    EXPECT_EQ(displaySet->display->Cursor(), 0);
    EXPECT_STREQ(s->passwordField()->GetText(), "pw");
}

namespace {
DialupStackDesc* description() {
    return static_cast<DialupStackDesc*>(comm_stack_desc);
}

// How one registration ended: the owner's answer and how long it took on the test clock.
struct Outcome {
    bool created = false;
    std::string error; // the text of the Mdisperror, when that came
    uint64_t ms = 0;
};
} // namespace

class RegisterCutTest : public RegisterRoadTest {
  protected:
    void SetUp() override {
        RegisterRoadTest::SetUp();
        // Hundreds of registrations, all from the one address of the loopback.
        road->registry.setRegistrationBounds(1000, ServiceRegistry::kAccountsOverTheLine);
    }
    void TearDown() override {
        pc_termserver_settings().drop_after = -1;
        description()->init = String("atz");
        RegisterRoadTest::TearDown();
    }
    // A visit of its own for each registration, the line clean and still.
    void freshLine(const SessionOptions& options = {}) {
        endVisit();
        pc_termserver_settings().drop_after = -1;
        road->options = options;
        owner->got.clear();
        ASSERT_EQ(vkConnect(), 0) << vkErrorText;
        // The service's last acknowledgements: the count of bytes it has sent stands still.
        road->settle(30);
        lineLost = 0;
    }
    void endVisit() {
        screen.reset();
        drain();
        (void)vkDisconnect();
        road->settle(20);
    }
    long relayed() { return road->modem()->server().relayed_to_caller(); }
    // Presses Register on a form for the nickname, then runs the main loop's part until the
    // owner hears how it ended (bounded well past the form's own limit).
    Outcome press(const std::string& nickname) {
        Register* s = open(0, nickname.c_str(), "pw");
        const uint64_t started = pc_ticks_ms();
        click(s, kRegisterOrSave);
        Outcome out;
        for (int pass = 0; pass < 20000; ++pass) {
            if (owner->count(kind::Mregister_end) > 0 || owner->count(kind::Mdisperror) > 0) break;
            road->settle(1);
            vkDispatch();
            drain();
        }
        out.ms = pc_ticks_ms() - started;
        out.created = owner->count(kind::Mregister_end) > 0;
        const std::string body = owner->first(kind::Mdisperror);
        if (body != "(none)") out.error = body.substr(1, body.find(',') - 1);
        return out;
    }
    // The next visit: the player the service made logs on, or a new form registers him.
    void nextConnectWorks(const std::string& nickname) {
        freshLine();
        if (stored(nickname.c_str())) {
            player record;
            EXPECT_EQ(vkLogin(nickname.c_str(), "pw", &record), 0) << vkErrorText;
        } else {
            const Outcome again = press(nickname);
            EXPECT_TRUE(again.created) << again.error;
            EXPECT_NE(stored(nickname.c_str()), nullptr);
        }
        // That visit ends with its line dropped from the far end, which takes no goodbye:
        // a clean one waits for the loopback's acknowledgements in real time, row after row.
        road->modem()->server().drop();
        for (int pass = 0; pass < 2000 && !(vkPoll() & 1); ++pass) road->settle(1);
        endVisit();
    }
    // What a cut registration must have told: the form's own end, within a second, idle with
    // the pointer, and a line that is down once the form is left.
    void expectToldAtOnce(const Outcome& got) {
        if (got.created) return; // the answer came whole before the line went
        EXPECT_EQ(got.error, "Connection Lost");
        EXPECT_LT(got.ms, 1000u) << "told at once on the test clock";
        EXPECT_EQ(screen->busy(), Register::Idle);
        EXPECT_EQ(displaySet->display->Cursor(), 0) << "the pointer back";
        // The player's Quit ends the visit: the call is not left up behind the form.
        endVisit();
        EXPECT_FALSE(road->modem()->off_hook()) << "hung up";
    }
};

TEST_F(RegisterCutTest, ALineThatEndsAtAnyByteOfTheRegistrationIsToldAtOnce) {
    // The terminal server drops the call once n bytes more have reached the client after the
    // log-on: from before the press on Register to past the last byte of the create's answer.
    // Once the carrier goes the modem echoes our own frames, as a real one does; the rows run
    // with its echo on and off.
    int serial = 0;
    for (const char* init : {"atz", "ate0"}) {
        SCOPED_TRACE(init);
        description()->init = String(init);
        freshLine();
        const long before = relayed();
        const std::string cleanName = "CLEAN" + std::to_string(serial++);
        ASSERT_TRUE(press(cleanName).created);
        road->settle(200);
        const long answer = relayed() - before;
        ASSERT_GT(answer, 0);

        // Before the press: the call has gone while the form was being filled in.
        {
            SCOPED_TRACE("dropped before the press");
            freshLine();
            road->modem()->server().drop();
            road->settle(50);
            const std::string nickname = "CUT" + std::to_string(serial++);
            const Outcome got = press(nickname);
            EXPECT_FALSE(got.created);
            expectToldAtOnce(got);
            nextConnectWorks(nickname);
        }
        int cut = 0, whole = 0;
        for (long n = 0; n <= answer + 8; ++n) {
            SCOPED_TRACE("dropped after " + std::to_string(n) + " bytes of the answer");
            freshLine();
            pc_termserver_settings().drop_after = relayed() + n;
            const std::string nickname = "CUT" + std::to_string(serial++);
            const Outcome got = press(nickname);
            ++(got.created ? whole : cut);
            expectToldAtOnce(got);
            nextConnectWorks(nickname);
        }
        EXPECT_GT(cut, answer / 2) << "most cuts fall inside the answer";
        EXPECT_GT(whole, 0) << "past its last byte the answer is whole";
    }
}

TEST_F(RegisterCutTest, ALinkStoppedBeforeTheCreatesAnswerIsToldAtOnce) {
    // The service makes the player, then its answer goes out as a kind the client does not
    // know, or with its frame spoiled, and the line ends behind it: the link stops there.
    using Spoil = SessionOptions::Spoil;
    int serial = 0;
    for (const char* init : {"atz", "ate0"}) {
        description()->init = String(init);
        for (Spoil spoil : {Spoil::UnknownKind, Spoil::BadChecksum}) {
            SCOPED_TRACE(std::string(init) +
                         (spoil == Spoil::UnknownKind ? ", an unknown kind" : ", a spoiled frame"));
            // The acknowledgement and the hello went before; the create's answer is the third.
            SessionOptions options;
            options.spoil_at = 3;
            options.spoil = spoil;
            freshLine(options);
            const std::string nickname = "SPOILT" + std::to_string(serial++);
            const Outcome got = press(nickname);
            EXPECT_FALSE(got.created);
            expectToldAtOnce(got);
            EXPECT_NE(stored(nickname.c_str()), nullptr) << "the service made him";
            nextConnectWorks(nickname);
        }
    }
}

} // namespace

} // namespace registerroad
