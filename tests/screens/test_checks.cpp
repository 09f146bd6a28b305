// The nickname and password checks the log-on screens share.
#include "screens/NickName.h"
#include "tests/screens/screen_fixture.h"

namespace {
using screentest::Recorder;
using screentest::ScreenTest;

class Checks : public ScreenTest {
  protected:
    // The check's result and the reason the owner got ("" for none).
    std::pair<int, std::string> run(int (*check)(const char*, Channel*, Address),
                                    const char* text) {
        Recorder sender;
        int result = check(text, sender.channel(), owner->self());
        drain();
        std::string reason;
        if (!owner->got.empty()) {
            EXPECT_EQ(owner->got.size(), 1u);
            EXPECT_EQ(owner->got[0].kind, kind::Mdisperror);
            reason = owner->got[0].body;
            // The error screen opens with the checking screen as its owner, as a refusal.
            std::string tail = "," + std::to_string(sender.self().value()) + ",1]";
            EXPECT_NE(reason.find(tail), std::string::npos) << reason;
        }
        owner->got.clear();
        return {result, reason};
    }
};

int nickname(const char* text, Channel* c, Address a) {
    return checkNickname(text, c, a);
}
int password(const char* text, Channel* c, Address a) {
    return checkPassword(text, c, a, nullptr);
}
int passwordAgainst(const char* text, Channel* c, Address a) {
    return checkPassword(text, c, a, "Secret1");
}

TEST_F(Checks, AlnumTakesLettersDigitsAndSpacesOnly) {
    struct Row {
        const char* text;
        int result;
        const char* why;
    } rows[] = {
        {"", 0, "nothing to refuse"},
        {"Alf 99", 0, "a space is allowed"},
        {"  lead and trail  ", 0, "anywhere"},
        {"ZYXzyx0189", 0, "the edges of each range"},
        {"under_score", -1, "punctuation"},
        {"hy-phen", -1, ""},
        {"tab\there", -1, "only the blank counts as a space"},
        {"caf\xe9", -1, "a byte above 127"},
        {"@", -1, "just before A"},
        {"[", -1, "just after Z"},
        {"`", -1, "just before a"},
        {"{", -1, "just after z"},
        {"/", -1, "just before 0"},
        {":", -1, "just after 9"},
    };
    for (const Row& r : rows) EXPECT_EQ(checkAlnum(r.text), r.result) << r.text << ": " << r.why;
}

TEST_F(Checks, TheFirstFailingRuleGivesTheReason) {
    struct Row {
        int (*check)(const char*, Channel*, Address);
        const char* text;
        int result;
        const char* reason; // a part of the printed body, or "" for none sent
    } rows[] = {
        {nickname, "", 0, "[You must enter a nickname,"},
        {nickname, nullptr, 0, "[You must enter a nickname,"},
        {nickname, "Fred Bloggs", 1, ""},
        {nickname, "abcdefghijklmno", 1, ""},
        {nickname, "abcdefghijklmnop", 0, "[Nicknames must have 15 or fewer characters,"},
        {nickname, "fred_b", 0, "[Nicknames must be alphanumeric,"},
        {nickname,
         "fr\xe9"
         "d",
         0, "[Nicknames must be alphanumeric,"},
        // The character rule comes first: a long name with a hyphen is refused for the hyphen.
        {nickname, "abcdefghijklmnop-", 0, "[Nicknames must be alphanumeric,"},
        {password, "", 0, "[You must enter a password,"},
        {password, "abcdefgh", 1, ""},
        {password, "abcdefghi", 0, "[Passwords must have 8 or fewer characters,"},
        {password, "pass-1", 0, "[Passwords must be alphanumeric,"},
        {password, " pw ", 1, "spaces count and pass"},
        {passwordAgainst, "Secret1", 1, ""},
        {passwordAgainst, "secret1", 0, "[Invalid password,"},
        {passwordAgainst, "", 0, "[You must enter a password,"},
    };
    for (const Row& r : rows) {
        auto [result, reason] = run(r.check, r.text);
        const char* shown = r.text ? r.text : "(null)";
        EXPECT_EQ(result, r.result) << shown;
        if (r.result == 1) {
            EXPECT_EQ(reason, "") << shown;
        } else {
            EXPECT_EQ(reason.rfind(r.reason, 0), 0u) << shown << " gave " << reason;
        }
    }
}

} // namespace

namespace {

// The number the log-on help page gives after its words, as digits or a word.
int limitFromPage(const std::string& page, const std::string& words) {
    const size_t at = page.find(words);
    if (at == std::string::npos) return -1;
    std::string number;
    for (size_t i = at + words.size(); i < page.size() && page[i] != ' '; ++i) number += page[i];
    const char* const named[] = {"zero", "one",   "two",   "three", "four", "five",
                                 "six",  "seven", "eight", "nine",  "ten"};
    for (int n = 0; n <= 10; ++n)
        if (number == named[n]) return n;
    return std::atoi(number.c_str());
}

// The log-on help page gives the player the limits the checks keep: a name of that many
// letters, digits and spaces goes, one more is refused.
TEST_F(Checks, TheLogOnHelpPageGivesTheLimitsTheChecksKeep) {
    std::string page = screentest::slurp(std::string(VK_SOURCE_DIR) + "/assets/help/logon.htm");
    for (char& c : page)
        if (c == '\n') c = ' ';
    struct Row {
        const char* words;
        int (*check)(const char*, Channel*, Address);
    } rows[] = {
        {"A nickname is up to ", nickname},
        {"A password is up to ", password},
    };
    for (const Row& r : rows) {
        const int limit = limitFromPage(page, r.words);
        ASSERT_GT(limit, 0) << r.words;
        std::string text = "A1 ";
        while (int(text.size()) < limit) text += 'x';
        EXPECT_EQ(run(r.check, text.c_str()).first, 1) << r.words << limit;
        EXPECT_EQ(run(r.check, (text + "y").c_str()).first, 0) << r.words << limit + 1;
    }
    EXPECT_NE(page.find("letters, digits and spaces"), std::string::npos);
}

} // namespace
