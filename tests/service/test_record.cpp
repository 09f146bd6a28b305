// Registry records: line form, refusals, printing and the type table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "service/record.h"
#include "tests/service/registry_wire.h"

using namespace wire;

namespace {

// A record of any type, zeroed, big enough for the largest.
struct AnyRecord {
    // The array is aligned to 8 so that a record struct can be laid over it, and zeroed so that a
    // field nobody sets reads as 0 or as empty text.
    alignas(8) uint8_t bytes[kRecordLineMax] = {};
    // Views the same bytes as record type T without a copy, so what a fill writes here is what the
    // table's pack reads through rec.bytes.
    template <class T> T& as() { return *reinterpret_cast<T*>(bytes); }
};

// One hand-written row: fill sets the fields of a zeroed record, line is the exact packed form
// expected, and text is the exact print. A password appears in line but prints as empty quotes in
// text, so the two differ on purpose for player and club.
struct GoldenRecord {
    const char* type;
    std::function<void(AnyRecord&)> fill;
    Bytes line;
    const char* text;
};

// Every row written from the record tables by hand: field order, types and names.
const GoldenRecord goldenRecords[] = {
    {"user",
     [](AnyRecord& a) {
         // The line below is spelled out byte by byte to pin the format: the id as four bytes,
         // high byte first, then a two-byte text length of 5, because the NUL after ANNA is
         // counted, then one byte per char field. A status of 0 packs as a zero byte and prints as
         // empty quotes.
         auto& r = a.as<user>();
         r.id = 5, put(r.nickname, "ANNA"), r.online = 'Y', r.status = 0;
     },
     {0x00, 0x00, 0x00, 0x05, 0x00, 0x05, 0x41, 0x4E, 0x4E, 0x41, 0x00, 0x59, 0x00},
     " id=5 nickname='ANNA' online='Y' status=''"},
    {"echo",
     [](AnyRecord& a) {
         auto& r = a.as<echo>();
         // A negative number travels as its two's complement bits, so -2 goes out as FFFFFFFE and
         // must still print as -2 after unpacking.
         r.mid = -2, put(r.text, "ping");
     },
     line({i32(0xFFFFFFFE), t("ping")}),
     " mid=-2 text='ping'"},
    {"logevent",
     [](AnyRecord& a) {
         auto& r = a.as<logevent>();
         r.id = 9, put(r.player, "BOB"), r.event = 'L', put(r.reference, "r1");
     },
     line({i32(9), t("BOB"), b('L'), t("r1")}),
     " id=9 player='BOB' event='L' reference='r1'"},
    {"player",
     [](AnyRecord& a) {
         auto& r = a.as<player>();
         // The four bytes of this id differ, so a wrong byte order would show in the packed line
         // as well as in the print, where 0x01020304 reads 16909060.
         r.id = 0x01020304, put(r.nickname, "NI"), put(r.password, "PW"), r.suspect = 'S';
         r.blacklisted = 0, put(r.firstname, "F"), put(r.lastname, "L"), put(r.address1, "A1");
         put(r.address2, "A2"), put(r.address3, "A3"), put(r.address4, "A4");
         put(r.postcode, "PC"), put(r.cv, "CV"), put(r.callbacknumber, "CB");
         r.sendmarketing = 'N';
     },
     line({i32(0x01020304), t("NI"), t("PW"), b('S'), b(0), t("F"), t("L"), t("A1"), t("A2"),
           t("A3"), t("A4"), t("PC"), t("CV"), t("CB"), b('N')}),
     " id=16909060 nickname='NI' password='' suspect='S' blacklisted='' firstname='F'"
     " lastname='L' address1='A1' address2='A2' address3='A3' address4='A4' postcode='PC'"
     " cv='CV' callbacknumber='CB' sendmarketing='N'"},
    {"callback",
     [](AnyRecord& a) {
         auto& r = a.as<callback>();
         // The 16-bit case of a negative value: 65536 - 30 is 65506, or 0xFFE2. The print shows
         // -30 only if unpacking keeps the sign.
         r.id = 1, put(r.player, "P"), r.available = -30;
     },
     line({i32(1), t("P"), i16(0xFFE2)}),
     " id=1 player='P' available=-30"},
    {"rgame",
     [](AnyRecord& a) {
         auto& r = a.as<rgame>();
         r.id = 2, put(r.name, "Chess"), put(r.shortname, "ch"), put(r.version, "1.0");
         r.cdrequired = 'Y', r.vornakelcompliant = 'N';
     },
     line({i32(2), t("Chess"), t("ch"), t("1.0"), b('Y'), b('N')}),
     " id=2 name='Chess' shortname='ch' version='1.0' cdrequired='Y' vornakelcompliant='N'"},
    {"gameplayer",
     [](AnyRecord& a) {
         auto& r = a.as<gameplayer>();
         // A ranking of 300 needs both bytes of its 16-bit field (0x012C), so a packer that kept
         // just the low byte would fail here.
         r.id = 3, put(r.player, "P"), put(r.game, "G"), r.skilllevel = 4, r.ranking = 300;
     },
     line({i32(3), t("P"), t("G"), i16(4), i16(300)}),
     " id=3 player='P' game='G' skilllevel=4 ranking=300"},
    {"club",
     [](AnyRecord& a) {
         auto& r = a.as<club>();
         r.id = 4, put(r.name, "Knights"), r.managed = 'Y', put(r.creator, "C");
         put(r.prospectus, "Pr"), put(r.password, "SECRET");
     },
     line({i32(4), t("Knights"), b('Y'), t("C"), t("Pr"), t("SECRET")}),
     " id=4 name='Knights' managed='Y' creator='C' prospectus='Pr' password=''"},
    {"clubmember",
     [](AnyRecord& a) {
         auto& r = a.as<clubmember>();
         r.id = 5, put(r.club, "K"), put(r.player, "P");
     },
     line({i32(5), t("K"), t("P")}),
     " id=5 club='K' player='P'"},
    {"ladder",
     [](AnyRecord& a) {
         auto& r = a.as<ladder>();
         r.id = 6, put(r.name, "N"), r.managed = 'M', put(r.creator, "C"), put(r.game, "G");
         put(r.prospectus, "R"), put(r.club, "K");
         // Neighbouring numbers get different values so that two fields swapped in the table
         // change the packed line. The other rows with runs of numbers do the same.
         r.maxentry = 1, r.challenge = 2, r.period = 3, r.drop = 4;
     },
     line({i32(6), t("N"), b('M'), t("C"), t("G"), t("R"), t("K"), i16(1), i16(2), i16(3),
           i16(4)}),
     " id=6 name='N' managed='M' creator='C' game='G' prospectus='R' club='K' maxentry=1"
     " challenge=2 period=3 drop=4"},
    {"laentrant",
     [](AnyRecord& a) {
         auto& r = a.as<laentrant>();
         r.id = 7, put(r.ladder, "L"), put(r.player, "P"), r.position = 12;
     },
     line({i32(7), t("L"), t("P"), i16(12)}),
     " id=7 ladder='L' player='P' position=12"},
    {"league",
     [](AnyRecord& a) {
         auto& r = a.as<league>();
         r.id = 8, put(r.name, "N"), r.managed = 'M', put(r.creator, "C"), put(r.game, "G");
         put(r.prospectus, "R"), put(r.club, "K"), r.numdiv = 1, r.sizediv = 2, r.places = 3;
         r.win = 4, r.draw = 5, r.lose = 6, put(r.start, "01/02/97"), r.length = 7;
         r.numgame = 8;
     },
     line({i32(8), t("N"), b('M'), t("C"), t("G"), t("R"), t("K"), i16(1), i16(2), i16(3),
           i16(4), i16(5), i16(6), t("01/02/97"), i16(7), i16(8)}),
     " id=8 name='N' managed='M' creator='C' game='G' prospectus='R' club='K' numdiv=1"
     " sizediv=2 places=3 win=4 draw=5 lose=6 start='01/02/97' length=7 numgame=8"},
    {"leentrant",
     [](AnyRecord& a) {
         auto& r = a.as<leentrant>();
         r.id = 9, put(r.league, "L"), put(r.player, "P"), r.division = 1, r.gameswon = 2;
         r.gameslost = 3, r.gamesdrawn = 4, r.points = 5;
     },
     line({i32(9), t("L"), t("P"), i16(1), i16(2), i16(3), i16(4), i16(5)}),
     " id=9 league='L' player='P' division=1 gameswon=2 gameslost=3 gamesdrawn=4 points=5"},
    {"knockout",
     [](AnyRecord& a) {
         auto& r = a.as<knockout>();
         r.id = 10, put(r.name, "N"), r.managed = 'M', put(r.creator, "C"), put(r.game, "G");
         put(r.prospectus, "R"), put(r.club, "K"), r.maxentry = 16;
         put(r.drawdate, "03/04/97"), r.length = 2;
     },
     line({i32(10), t("N"), b('M'), t("C"), t("G"), t("R"), t("K"), i16(16), t("03/04/97"),
           i16(2)}),
     " id=10 name='N' managed='M' creator='C' game='G' prospectus='R' club='K' maxentry=16"
     " drawdate='03/04/97' length=2"},
    {"knentrant",
     [](AnyRecord& a) {
         auto& r = a.as<knentrant>();
         r.id = 11, put(r.knockout, "K"), put(r.player, "P");
     },
     line({i32(11), t("K"), t("P")}),
     " id=11 knockout='K' player='P'"},
    {"kndraw",
     [](AnyRecord& a) {
         auto& r = a.as<kndraw>();
         r.id = 12, put(r.knockout, "K"), r.round = 1, r.match = 2, put(r.player1, "A");
         put(r.player2, "B");
     },
     line({i32(12), t("K"), i16(1), i16(2), t("A"), t("B")}),
     " id=12 knockout='K' round=1 match=2 player1='A' player2='B'"},
    {"proposal",
     [](AnyRecord& a) {
         auto& r = a.as<proposal>();
         r.id = 13, put(r.player, "P"), put(r.game, "G"), put(r.club, "C"), put(r.opponent, "O");
         r.number = 2, r.minskill = 1, r.maxskill = 9, put(r.ladder, "LA"), put(r.league, "LE");
         put(r.knockout, "KN"), put(r.start, "S"), r.status = 'o', r.online = 'Y';
         r.vornakelcompliant = 'N';
     },
     line({i32(13), t("P"), t("G"), t("C"), t("O"), i16(2), i16(1), i16(9), t("LA"), t("LE"),
           t("KN"), t("S"), b('o'), b('Y'), b('N')}),
     " id=13 player='P' game='G' club='C' opponent='O' number=2 minskill=1 maxskill=9"
     " ladder='LA' league='LE' knockout='KN' start='S' status='o' online='Y'"
     " vornakelcompliant='N'"},
    {"parameter",
     [](AnyRecord& a) {
         auto& r = a.as<parameter>();
         // Two 32-bit numbers stand side by side here, and their different values show which one
         // is the record's id and which the proposal it belongs to.
         r.id = 14, r.proposal = 15, put(r.name, "n"), put(r.value, "v");
     },
     line({i32(14), i32(15), t("n"), t("v")}),
     " id=14 proposal=15 name='n' value='v'"},
    {"offer",
     [](AnyRecord& a) {
         auto& r = a.as<offer>();
         r.id = 16, r.proposal = 17, put(r.player, "P"), r.type = 'T', r.status = 'S';
         r.online = 'O';
     },
     line({i32(16), i32(17), t("P"), b('T'), b('S'), b('O')}),
     " id=16 proposal=17 player='P' type='T' status='S' online='O'"},
    {"chat",
     [](AnyRecord& a) {
         auto& r = a.as<chat>();
         r.id = 18, r.proposal = 19, put(r.player, "P"), put(r.message, "hi there");
     },
     line({i32(18), i32(19), t("P"), t("hi there")}),
     " id=18 proposal=19 player='P' message='hi there'"},
    {"instance",
     [](AnyRecord& a) {
         auto& r = a.as<instance>();
         r.id = 20, r.proposal = 21, r.status = 'E';
     },
     line({i32(20), i32(21), b('E')}),
     " id=20 proposal=21 status='E'"},
    {"instanceplayer",
     [](AnyRecord& a) {
         auto& r = a.as<instanceplayer>();
         r.id = 22, r.proposal = 23, put(r.player, "P"), r.result = 'W';
     },
     line({i32(22), i32(23), t("P"), b('W')}),
     " id=22 proposal=23 player='P' result='W'"},
};

// Takes each row through a full round: fill a record, pack it and compare the bytes, unpack the
// hand-written bytes into a second record, and print that one. Since the print comes from the
// unpacked record, a field lost or misplaced by unpack shows in the text.
TEST(RecordGolden, EveryTypePacksUnpacksAndPrintsAsWrittenByHand) {
    // Ties the rows to the number of registered types, so a type added to the table without a
    // golden row fails here instead of going untested.
    ASSERT_EQ(std::size(goldenRecords), size_t(kRecordTypeCount));
    for (const GoldenRecord& g : goldenRecords) {
        SCOPED_TRACE(g.type);
        const RecordType* type = recordTypeByName(g.type);
        // A fatal check, because type is dereferenced just below; it ends the whole test at the
        // first name the table does not know.
        ASSERT_NE(type, nullptr);
        AnyRecord rec;
        g.fill(rec);

        uint8_t out[kRecordLineMax];
        // pack returns the number of bytes it wrote, and comparing exactly that many catches a
        // line that is too short or too long as well as wrong bytes.
        int32_t n = type->pack(rec.bytes, out);
        EXPECT_EQ(Bytes(out, out + n), g.line);

        // Unpacks from g.line and not from out, so a mistake made the same way in pack and unpack
        // cannot cancel itself out.
        AnyRecord back;
        EXPECT_EQ(type->unpack(g.line.data(), back.bytes, int32_t(g.line.size())),
                  int32_t(g.line.size()));
        char text[kRecordTextMax];
        // print returns the length without the NUL, which is why it is compared with strlen.
        EXPECT_EQ(type->print(back.bytes, text, sizeof text), int32_t(std::strlen(g.text)));
        EXPECT_STREQ(text, g.text);
    }
}

// The functions named after a type must give the same results as the table entry, so this repeats
// the golden user row through user_pack, user_unpack and user_print.
TEST(RecordGolden, TypedOperationsMatchTheTable) {
    user u{};
    u.id = 5, put(u.nickname, "ANNA"), u.online = 'Y';
    uint8_t out[kRecordLineMax];
    // 13 bytes: 4 for the id, 2 for the text length, 5 for ANNA and its NUL, and 1 each for online
    // and status.
    ASSERT_EQ(user_pack(&u, out), 13);
    user back{};
    EXPECT_EQ(user_unpack(out, &back, 13), 13);
    EXPECT_EQ(back.id, 5);
    EXPECT_STREQ(back.nickname, "ANNA");
    EXPECT_EQ(back.online, 'Y');
    EXPECT_EQ(back.status, 0);
    char text[64];
    EXPECT_EQ(user_print(&back, text, sizeof text), 42);
}

// Longest line form of each type, from the record table, against a record with every text
// filled to the brim.
TEST(RecordSizes, FullWidthRecordsPackToTheirLongestForm) {
    // These are full line lengths, not memory sizes. For user: 4 for the id, 2 + 21 for a nickname
    // at full width, and 1 + 1 for the chars, 29 in all. Changing a field's width or adding a
    // field means working out the type's number again.
    const std::pair<const char*, int32_t> longest[] = {
        {"user", 29},       {"echo", 135},          {"logevent", 131},  {"player", 515},
        {"callback", 29},   {"rgame", 80},          {"gameplayer", 49}, {"club", 185},
        {"clubmember", 70}, {"ladder", 223},        {"laentrant", 72},  {"league", 262},
        {"leentrant", 80},  {"knockout", 250},      {"knentrant", 70},  {"kndraw", 97},
        {"proposal", 269},  {"parameter", 44},      {"offer", 34},      {"chat", 114},
        {"instance", 9},    {"instanceplayer", 32},
    };
    for (auto [name, bytes] : longest) {
        SCOPED_TRACE(name);
        const RecordType* type = recordTypeByName(name);
        ASSERT_NE(type, nullptr);
        // The figure is checked twice, against the longest value stored in the table and, below,
        // against what pack really writes, so the stored value cannot drift from the fields.
        EXPECT_EQ(type->longest, bytes);
        AnyRecord rec;
        std::memset(rec.bytes, 'w', sizeof rec.bytes); // no NUL anywhere: the packer bounds
        uint8_t out[kRecordLineMax + 1];
        EXPECT_EQ(type->pack(rec.bytes, out), bytes);
        AnyRecord back;
        // The longest form must also be accepted on the way back, so the width limits of pack and
        // unpack have to agree to the byte.
        EXPECT_EQ(type->unpack(out, back.bytes, bytes), bytes);
    }
}

// Two 32-bit numbers and one char, 4 + 4 + 1. With no text field the line has the same length
// whatever the values are.
TEST(RecordSizes, EmptyInstanceIsNineBytes) {
    instance r{};
    uint8_t out[kRecordLineMax];
    EXPECT_EQ(instance_pack(&r, out), 9);
}

// A text array filled to the end without its NUL goes out as width - 1 characters and a NUL,
// never reading past the array.
TEST(RecordPack, TextWithoutNulInMemoryIsBounded) {
    // The struct starts uninitialised, so each of the four fields that user_pack reads has to be
    // set by hand before the call.
    struct {
        user u;
        char after[8];
    } s;
    s.u.id = 1;
    // Fills all 21 places of the nickname and leaves no NUL. Twenty Q's and a NUL are expected in
    // the line, 2 + 21 bytes with the length, so the last Q is dropped and the total is 4 + 23 + 1
    // + 1 = 29.
    std::memset(s.u.nickname, 'Q', sizeof s.u.nickname);
    std::memset(s.after, 'Z', sizeof s.after);
    s.u.online = s.u.status = 0;
    uint8_t out[kRecordLineMax];
    ASSERT_EQ(user_pack(&s.u, out), 29);
    EXPECT_EQ(Bytes(out, out + 29), line({i32(1), t(chars(20, 'Q')), b(0), b(0)}));
}

// One input for unpack and the count it must return. Accepted edge cases sit beside the refused
// ones, so a limit is pinned from both sides. 0 can stand for refusal because each record begins
// with a four-byte number, so no accepted one takes 0 bytes.
struct Refusal {
    const char* note;
    const char* type;
    Bytes in;
    int32_t consumed; // 0 = refused
};

// The sums follow the field order, with an empty text costing 3 bytes: two of length and its NUL.
// The first row has a name of 20 characters, 23 bytes with length and NUL, so 4 + 23 + 1 + 3 * 4 +
// 8 = 48; one more character makes the row refused. A text's width counts the NUL, and too long a
// text refuses the whole record instead of being cut. Bytes after a complete record are left
// unread: 9 of 12 are taken.
const Refusal refusals[] = {
    {"ladder name at its width of 21", "ladder",
     line({i32(1), t(chars(20)), b(0), t(""), t(""), t(""), t(""), i16(0), i16(0), i16(0), i16(0)}),
     4 + 23 + 1 + 3 * 4 + 8},
    {"ladder name one over (22)", "ladder",
     line({i32(1), t(chars(21)), b(0), t(""), t(""), t(""), t(""), i16(0), i16(0), i16(0), i16(0)}),
     0},
    {"laentrant ladder of 41 is fine", "laentrant", line({i32(1), t(chars(40)), t("P"), i16(3)}),
     4 + 43 + 4 + 2},
    {"laentrant ladder of 42", "laentrant", line({i32(1), t(chars(41)), t("P"), i16(3)}), 0},
    {"text length 0", "user", line({i32(1), tl(0, {}), b(0), b(0)}), 0},
    {"text length 0xFFFF", "user", line({i32(1), tl(0xFFFF, {'a', 0}), b(0), b(0)}), 0},
    {"text runs past the input", "user", line({i32(1), tl(5, {'A', 'B'})}), 0},
    {"missing last char field", "user", line({i32(1), t("A"), b('Y')}), 0},
    {"int32 cut short", "instance", line({i32(1), raw({0, 0, 0})}), 0},
    {"int16 cut short", "callback", line({i32(1), t("P"), raw({0})}), 0},
    {"nothing at all", "instance", {}, 0},
    {"bytes after the record are not its business", "instance",
     line({i32(1), i32(2), b('S'), raw({9, 9, 9})}), 9},
    {"player cv at 201", "player",
     line({i32(1), t(""), t(""), b(0), b(0), t(""), t(""), t(""), t(""), t(""), t(""), t(""),
           t(chars(200)), t(""), b(0)}),
     4 + 3 + 3 + 2 + 3 * 6 + 3 + 203 + 3 + 1},
    {"player password one over (10)", "player",
     line({i32(1), t(""), t(chars(9)), b(0), b(0), t(""), t(""), t(""), t(""), t(""), t(""), t(""),
           t(""), t(""), b(0)}),
     0},
    {"club password at 9", "club", line({i32(1), t(""), b(0), t(""), t(""), t(chars(8))}),
     4 + 3 + 1 + 3 + 3 + 11},
};

TEST(RecordUnpack, RefusalTable) {
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.note);
        const RecordType* type = recordTypeByName(r.type);
        ASSERT_NE(type, nullptr);
        AnyRecord rec;
        // Compares just the returned count; that a refusal leaves the record alone is checked in
        // the next test.
        EXPECT_EQ(type->unpack(r.in.data(), rec.bytes, int32_t(r.in.size())), r.consumed);
    }
}

// A refused record leaves the caller's record exactly as it was, not half overwritten.
TEST(RecordUnpack, RefusedRecordIsLeftUntouched) {
    // Every compared field starts from a known old value, different from the one in the incoming
    // line, so that a partial write would show.
    club before{};
    before.id = 77, put(before.name, "OLD"), before.managed = 'Y', put(before.creator, "ME");
    club rec = before;
    // The first four fields are well formed and the fault, a text length of 0, comes in the fifth,
    // the prospectus. An unpack that wrote straight into the caller's record would by then have
    // replaced id, name, managed and creator.
    Bytes in = line({i32(5), t("NEW"), b('N'), t("YOU"), tl(0, {}), t("")});
    EXPECT_EQ(club_unpack(in.data(), &rec, int32_t(in.size())), 0);
    // memcmp looks at the whole record, including the bytes after a text's NUL, which a field by
    // field comparison of strings would miss.
    EXPECT_EQ(std::memcmp(&rec, &before, sizeof rec), 0);
}

// Whatever the sender put last in a text, the field ends in NUL one character shorter.
TEST(RecordUnpack, TextWithoutItsNulEndsOneShorter) {
    user rec{};
    // The length says 4 and the four letters fill it, with no NUL among them. The last byte, D,
    // gives way to the NUL.
    Bytes in = line({i32(1), tl(4, {'A', 'B', 'C', 'D'}), b('Y'), b(0)});
    // The whole input is still consumed, 4 + 2 + 4 + 1 + 1 = 12 bytes, so the fields after the
    // text are read from their right places, as online shows.
    ASSERT_EQ(user_unpack(in.data(), &rec, int32_t(in.size())), int32_t(in.size()));
    EXPECT_STREQ(rec.nickname, "ABC");
    EXPECT_EQ(rec.online, 'Y');
}

// Walks the table itself, so a new type is covered without a change here. The cuts run from 0 to
// one byte short of the full length and so fall inside numbers, text lengths, text and chars
// alike.
TEST(RecordUnpack, EveryCutOfAFullRecordIsRefused) {
    for (const RecordType& type : recordTypes) {
        SCOPED_TRACE(type.name);
        AnyRecord rec;
        // A nonzero fill without a NUL gives texts of full width, hence the longest line and the
        // largest number of places to cut.
        std::memset(rec.bytes, 'k', sizeof rec.bytes);
        uint8_t out[kRecordLineMax];
        int32_t n = type.pack(rec.bytes, out);
        for (int32_t cut = 0; cut < n; ++cut) {
            AnyRecord back;
            // out still holds the rest of the valid record after the cut, so an unpack that
            // ignored the length it was given would succeed and be caught here.
            EXPECT_EQ(type.unpack(out, back.bytes, cut), 0) << "cut at " << cut;
        }
    }
}

// Covers player and club, the two types with a password field. The secret must be absent while the
// label with its empty quotes stays, so the print keeps its list of fields.
TEST(RecordPrint, PasswordsNeverShow) {
    player p{};
    put(p.nickname, "ANNA"), put(p.password, "HUSH");
    club c{};
    put(c.name, "K"), put(c.password, "HUSH");
    char text[kRecordTextMax];
    player_print(&p, text, sizeof text);
    EXPECT_EQ(std::string(text).find("HUSH"), std::string::npos);
    EXPECT_NE(std::string(text).find(" password=''"), std::string::npos);
    club_print(&c, text, sizeof text);
    EXPECT_EQ(std::string(text).find("HUSH"), std::string::npos);
    EXPECT_NE(std::string(text).find(" password=''"), std::string::npos);
}

// A char of 0 must add nothing between the quotes. Were the zero byte copied into the text, the
// string would end at managed and the comparison of the rest would fail.
TEST(RecordPrint, UnsetCharPrintsEmptyQuotes) {
    club c{};
    c.id = 3;
    char text[kRecordTextMax];
    club_print(&c, text, sizeof text);
    EXPECT_STREQ(text, " id=3 name='' managed='' creator='' prospectus='' password=''");
}

// The printer never writes past the buffer it is given, however long the record's text.
TEST(RecordPrint, OutputIsCutToTheBuffer) {
    player p{};
    // With no NUL in any text, each prints at its full width less one, which is needed to reach
    // the longest print.
    std::memset(&p, 'v', sizeof p);
    // The lowest 32-bit value has the longest decimal form, 11 characters with its sign. It is
    // written as a subtraction because 2147483648 does not fit an int before the minus is applied.
    p.id = -2147483647 - 1;
    char full[kRecordTextMax];
    int32_t whole = player_print(&p, full, sizeof full);
    // The stored longestText must equal the real length of the widest print. Indexing by
    // RECORD_player relies on the table being in code order, which a test below checks.
    EXPECT_EQ(whole, recordTypes[RECORD_player].longestText);
    // From room for the NUL alone up to a buffer of 256, each smaller than the full print so that
    // the cut really happens.
    for (size_t size : {size_t(1), size_t(2), size_t(17), size_t(256)}) {
        SCOPED_TRACE(size);
        // Larger than the largest size tried, so that buf[size] exists and can act as a marker
        // just behind the part given to the printer.
        char buf[300];
        std::memset(buf, '#', sizeof buf);
        int32_t n = player_print(&p, buf, size);
        // On a cut the return value is the number of characters written, not the number wanted as
        // with snprintf: a size of 17 gives 16 and a NUL.
        EXPECT_EQ(n, int32_t(size - 1));
        EXPECT_EQ(buf[size - 1], '\0');
        // The cut text must be a plain prefix of the full one; no field is skipped to make the
        // rest fit.
        EXPECT_EQ(std::string(buf), std::string(full, size - 1));
        EXPECT_EQ(buf[size], '#');
    }
}

// Names must match exactly: another case, an extra letter, a trailing space or an empty name finds
// nothing. In this table a code of -1 means that no type is expected.
TEST(RecordTypes, LookupByNameAndCode) {
    const struct {
        const char* name;
        int code;
    } byName[] = {{"user", 0},   {"club", 7},     {"instanceplayer", 21}, {"Club", -1},
                  {"clubs", -1}, {"", -1},        {"player", 3},          {"kndraw", 15},
                  {"echo ", -1}, {"proposal", 16}};
    for (auto [name, code] : byName) {
        SCOPED_TRACE(name);
        const RecordType* t = recordTypeByName(name);
        if (code < 0) {
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->code, code);
        }
    }
    // A null name is a legal question with the answer "no such type", so callers need not test for
    // it first.
    EXPECT_EQ(recordTypeByName(nullptr), nullptr);

    // Only the low byte of the code counts: 256 + 7 finds club, code 7, and 0x1000 has a low byte
    // of 0 and finds user. -1 has a low byte of 255, which is past the last code, 21, and so finds
    // nothing.
    const struct {
        int32_t code;
        const char* name;
    } byCode[] = {{0, "user"},    {7, "club"},       {21, "instanceplayer"}, {22, nullptr},
                  {255, nullptr}, {256 + 7, "club"}, {-1, nullptr},          {0x1000, "user"}};
    for (auto [code, name] : byCode) {
        SCOPED_TRACE(code);
        const RecordType* t = recordTypeByCode(code);
        if (name == nullptr) {
            EXPECT_EQ(t, nullptr);
        } else {
            ASSERT_NE(t, nullptr);
            EXPECT_STREQ(t->name, name);
        }
    }
}

// Code that uses a type's code as an index into recordTypes depends on this order, so a type
// inserted out of place must fail here.
TEST(RecordTypes, TableIsInCodeOrder) {
    for (int i = 0; i < kRecordTypeCount; ++i) EXPECT_EQ(recordTypes[i].code, i);
}

} // namespace
