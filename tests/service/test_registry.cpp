// Registry packets: line form of every kind, refusals, the text form and its limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Block.h"
#include "base/mem.h"
#include "service/registry.h"
#include "tests/service/registry_wire.h"

using namespace wire;

namespace {

// The packet is packed: its fields are read by value, never bound to a reference.
template <class T> T value(T field) {
    // The copy happens when the argument is passed. The gtest macros take their arguments by const
    // reference, so handing them a packed field directly would bind a reference to a possibly
    // misaligned member; the value returned here is an ordinary aligned temporary.
    return field;
}

// Starts from zeroed bytes, so a field the caller does not set reads as 0, an empty text or a null
// pointer. The expected dumps and the byte comparisons below depend on that.
RegPacket packet(uint8_t kind) {
    RegPacket p;
    std::memset(&p, 0, sizeof p);
    p.kind = kind;
    return p;
}

// Packets keep a pointer to these arrays rather than a copy, so they have to outlive the packets
// built from them. The size passed beside the array decides how much is sent: size 1 sends {1},
// size 3 sends {1, 2, 3}.
const uint8_t three[] = {1, 2, 3};
const uint8_t readBytes[] = {7, 8, 9};

// Stores the pointer and the size as given, without checking that they agree. The limit tests rely
// on this to build packets with a negative size, or with a size and no data.
void obj(RegPacket& p, const char* object, int32_t size, const uint8_t* data) {
    put(p.u.obj.object, object);
    p.u.obj.size = size;
    p.u.obj.data = data;
}
// Sets the reason for every kind that uses this member, including Roffer and Rretraction, whose
// lines stop after the nick. Their rows pass a reason on purpose, to prove it is left out.
void choice(RegPacket& p, int32_t pid, const char* nick, const char* reason) {
    p.u.choice.pid = pid;
    put(p.u.choice.nick, nick);
    put(p.u.choice.reason, reason);
}
void msg(RegPacket& p, const char* nick, const char* text) {
    put(p.u.msg.nick, nick);
    put(p.u.msg.text, text);
}
void leave(RegPacket& p, int32_t id, const char* nick, const char* reason) {
    p.u.leave.id = id;
    put(p.u.leave.nick, nick);
    put(p.u.leave.reason, reason);
}
// The status is signed. The Larrived row passes -3, which goes out as 0xFFFFFFFD and is printed as
// -3 again.
void arrive(RegPacket& p, int32_t id, int32_t status, const char* nick) {
    p.u.arrive.id = id;
    p.u.arrive.status = status;
    put(p.u.arrive.nick, nick);
}
void param(RegPacket& p, int32_t pid, const char* name, const char* value) {
    p.u.param.pid = pid;
    put(p.u.param.name, name);
    put(p.u.param.value, value);
}

// Ties together the three forms of one packet: the fields in memory, the bytes on the line and the
// dump text. The fill function runs on a zeroed packet of the given kind, and a row's position in
// the table must equal its kind.
struct GoldenPacket {
    uint8_t kind;
    std::function<void(RegPacket&)> fill;
    Bytes line;
    const char* text;
};

// One row per kind, each written by hand from the kind table: which member, which fields in
// which order, and what the trace shows. Fields a kind does not carry are set anyway in some
// rows to show they stay off the line.
const GoldenPacket goldenPackets[] = {
    {Parrive,
     [](RegPacket& p) {
         // blacklisted is left at the zero from packet(), which gives the second b(0) and
         // blacklisted=0. Single characters are dumped as numbers, so 'S' appears as 83 and 'Y' as
         // 89. The password is on the line as "PW" but the dump shows it empty.
         auto& r = p.u.player;
         r.id = 42, put(r.nickname, "ANNA"), put(r.password, "PW"), r.suspect = 'S';
         put(r.firstname, "A"), put(r.lastname, "B"), put(r.address1, "1");
         put(r.address2, "2"), put(r.address3, "3"), put(r.address4, "4");
         put(r.postcode, "PC"), put(r.cv, "cv"), put(r.callbacknumber, "555");
         r.sendmarketing = 'Y';
     },
     line({b(0), i32(42), t("ANNA"), t("PW"), b('S'), b(0), t("A"), t("B"), t("1"), t("2"),
           t("3"), t("4"), t("PC"), t("cv"), t("555"), b('Y')}),
     "Parrive id=42 nickname='ANNA' password='' suspect=83 blacklisted=0 firstname='A'"
     " lastname='B' address1='1' address2='2' address3='3' address4='4' postcode='PC'"
     " cv='cv' callbacknumber='555' sendmarketing=89"},
    {Pcreate, [](RegPacket& p) { obj(p, "club", 3, three); },
     line({b(1), t("club"), i32(3), b(0), raw({1, 2, 3})}),
     "Pcreate u.obj.object='club' u.obj.size=3"},
    {Pupdate, [](RegPacket& p) { obj(p, "user", 0, nullptr); },
     line({b(2), t("user"), i32(0), b(0)}), "Pupdate u.obj.object='user' u.obj.size=0"},
    {Pfind, [](RegPacket& p) { obj(p, "player", 1, three); },
     line({b(3), t("player"), i32(1), b(0), raw({1})}),
     "Pfind u.obj.object='player' u.obj.size=1"},
    {Pdelete, [](RegPacket& p) { obj(p, "offer", 2, three); },
     line({b(4), t("offer"), i32(2), b(0), raw({1, 2})}),
     "Pdelete u.obj.object='offer' u.obj.size=2"},
    {Popen,
     [](RegPacket& p) {
         // seq and size share the member with fid but do not belong to Popen, so 8 and 9 must show
         // up neither on the line nor in the text. Ropen sends both of them, and Rclose sends seq
         // alone.
         p.u.open.fid = 3, p.u.open.seq = 8, p.u.open.size = 9;
         put(p.u.open.name, "registry/club"), put(p.u.open.filter, "a=b");
     },
     line({b(5), i32(3), t("registry/club"), t("a=b")}),
     "Popen u.open.fid=3 u.open.name='registry/club' u.open.filter='a=b'"},
    {Pread, [](RegPacket& p) { p.u.io.fid = 3, p.u.io.offset = 0, p.u.io.count = 4096; },
     {0x06, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00},
     "Pread u.io.fid=3 u.io.offset=0 u.io.count=4096"},
    {Pclose, [](RegPacket& p) { p.u.fid = 4; }, {0x07, 0x00, 0x00, 0x00, 0x04},
     "Pclose u.fid=4"},
    {Pcancel, [](RegPacket& p) { p.u.id = 8; }, line({b(8), i32(8)}), "Pcancel u.id=8"},
    {Poffer, [](RegPacket& p) { p.u.id = -1; }, line({b(9), i32(0xFFFFFFFF)}),
     "Poffer u.id=-1"},
    {Pretract, [](RegPacket& p) { p.u.id = 10; }, line({b(10), i32(10)}), "Pretract u.id=10"},
    {Paccept, [](RegPacket& p) { choice(p, 11, "BOB", "ok"); },
     line({b(11), i32(11), t("BOB"), t("ok")}),
     "Paccept u.choice.pid=11 u.choice.nick='BOB' u.choice.reason='ok'"},
    {Preject, [](RegPacket& p) { choice(p, 12, "", "no"); },
     line({b(12), i32(12), t(""), t("no")}),
     "Preject u.choice.pid=12 u.choice.nick='' u.choice.reason='no'"},
    {Plockin, [](RegPacket& p) { p.u.id = 13; }, line({b(13), i32(13)}), "Plockin u.id=13"},
    {Plockout, [](RegPacket& p) { p.u.id = 14; }, line({b(14), i32(14)}), "Plockout u.id=14"},
    {Pmessage, [](RegPacket& p) { msg(p, "ANN", "hello"); },
     line({b(15), t("ANN"), t("hello")}), "Pmessage u.msg.nick='ANN' u.msg.text='hello'"},
    {Psetparam, [](RegPacket& p) { param(p, 16, "time", "10"); },
     line({b(16), i32(16), t("time"), t("10")}),
     "Psetparam u.param.pid=16 u.param.name='time' u.param.value='10'"},
    {Pselect, [](RegPacket& p) { p.u.id = 5; }, {17}, "Pselect"},
    {Pdeselect, [](RegPacket&) {}, {18}, "Pdeselect"},
    {Pstart, [](RegPacket& p) { p.u.match.offer = 19, p.u.match.matchid = 99; },
     line({b(19), i32(19)}), "Pstart u.match.offer=19"},
    {Pplay, [](RegPacket& p) { p.u.match.offer = 20, p.u.match.matchid = 21; },
     line({b(20), i32(20), i32(21)}), "Pplay u.match.offer=20 u.match.matchid=21"},
    {Pwatch, [](RegPacket&) {}, {21}, "Pwatch"},
    {Pleave, [](RegPacket& p) { leave(p, 22, "ANNA", "User disconnected"); },
     line({b(22), i32(22), t("ANNA"), t("User disconnected")}),
     "Pleave u.leave.id=22 u.leave.nick='ANNA' u.leave.reason='User disconnected'"},
    {Rarrived, [](RegPacket& p) { arrive(p, 23, 1, "ANNA"); },
     line({b(23), i32(23), i32(1), t("ANNA")}),
     "Rarrived u.arrive.id=23 u.arrive.status=1 u.arrive.nick='ANNA'"},
    {Rcreate, [](RegPacket& p) { obj(p, "club", 3, three); },
     line({b(24), t("club"), i32(3), b(0), raw({1, 2, 3})}),
     "Rcreate u.obj.object='club' u.obj.size=3"},
    {Rupdate, [](RegPacket& p) { obj(p, "chat", 0, nullptr); },
     line({b(25), t("chat"), i32(0), b(0)}), "Rupdate u.obj.object='chat' u.obj.size=0"},
    {Rfind, [](RegPacket& p) { obj(p, "player", 2, three); },
     line({b(26), t("player"), i32(2), b(0), raw({1, 2})}),
     "Rfind u.obj.object='player' u.obj.size=2"},
    {Rdelete, [](RegPacket& p) { obj(p, "", 1, three); },
     line({b(27), t(""), i32(1), b(0), raw({1})}), "Rdelete u.obj.object='' u.obj.size=1"},
    {Ropen, [](RegPacket& p) { p.u.open.fid = 2, p.u.open.seq = 0, p.u.open.size = 5; },
     line({b(28), i32(2), i32(0), i32(5)}), "Ropen u.open.fid=2 u.open.seq=0 u.open.size=5"},
    {Rread,
     [](RegPacket& p) {
         // The offset of 44 must stay off the line: a read reply carries fid, count, a pad byte
         // and then count bytes of data. The request, Pread, does carry the offset and has neither
         // pad nor data.
         p.u.io.fid = 2, p.u.io.count = 3, p.u.io.offset = 44, p.u.io.data = readBytes;
     },
     line({b(29), i32(2), i32(3), b(0), raw({7, 8, 9})}), "Rread u.io.fid=2 u.io.count=3"},
    {Rclose, [](RegPacket& p) { p.u.open.fid = 2, p.u.open.seq = 1, p.u.open.size = 7; },
     line({b(30), i32(2), i32(1)}), "Rclose u.open.fid=2 u.open.seq=1"},
    {Roffer, [](RegPacket& p) { choice(p, 31, "CAL", "zzz"); },
     line({b(31), i32(31), t("CAL")}), "Roffer u.choice.pid=31 u.choice.nick='CAL'"},
    {Rretract, [](RegPacket& p) { p.u.id = 32; }, line({b(32), i32(32)}), "Rretract u.id=32"},
    {Rlockin, [](RegPacket& p) { p.u.id = 33; }, line({b(33), i32(33)}), "Rlockin u.id=33"},
    {Rlockout, [](RegPacket& p) { p.u.id = 34; }, line({b(34), i32(34)}), "Rlockout u.id=34"},
    {Raccept, [](RegPacket& p) { choice(p, 35, "D", "yes"); },
     line({b(35), i32(35), t("D"), t("yes")}),
     "Raccept u.choice.pid=35 u.choice.nick='D' u.choice.reason='yes'"},
    {Rreject, [](RegPacket& p) { choice(p, 36, "E", "full"); },
     line({b(36), i32(36), t("E"), t("full")}),
     "Rreject u.choice.pid=36 u.choice.nick='E' u.choice.reason='full'"},
    {Rerror,
     [](RegPacket& p) {
         // A value above 127 shows that the command byte is treated as unsigned: it must be dumped
         // as 200, not as a negative number.
         p.u.error.cmd = 200;
         put(p.u.error.reason, "bad");
     },
     line({b(37), b(200), t("bad")}), "Rerror u.error.cmd=200 u.error.reason='bad'"},
    {Rmessage, [](RegPacket& p) { msg(p, "F", "hi"); }, line({b(38), t("F"), t("hi")}),
     "Rmessage u.msg.nick='F' u.msg.text='hi'"},
    {Rleft, [](RegPacket& p) { leave(p, 39, "G", "bye"); },
     line({b(39), i32(39), t("G"), t("bye")}),
     "Rleft u.leave.id=39 u.leave.nick='G' u.leave.reason='bye'"},
    {Rwatch, [](RegPacket&) {}, {40}, "Rwatch"},
    {Rdisconnect, [](RegPacket& p) { leave(p, 41, "H", "line"); },
     line({b(41), i32(41), t("H"), t("line")}),
     "Rdisconnect u.leave.id=41 u.leave.nick='H' u.leave.reason='line'"},
    {Lnewplayer, [](RegPacket& p) { arrive(p, 42, 0, "I"); },
     line({b(42), i32(42), i32(0), t("I")}),
     "Lnewplayer u.arrive.id=42 u.arrive.status=0 u.arrive.nick='I'"},
    {Lselect, [](RegPacket& p) { choice(p, 43, "J", "r"); },
     line({b(43), i32(43), t("J"), t("r")}),
     "Lselect u.choice.pid=43 u.choice.nick='J' u.choice.reason='r'"},
    {Ldeselect, [](RegPacket& p) { choice(p, 44, "K", "s"); },
     line({b(44), i32(44), t("K"), t("s")}),
     "Ldeselect u.choice.pid=44 u.choice.nick='K' u.choice.reason='s'"},
    {Lsetparam, [](RegPacket& p) { param(p, 45, "n", "v"); },
     line({b(45), i32(45), t("n"), t("v")}),
     "Lsetparam u.param.pid=45 u.param.name='n' u.param.value='v'"},
    {Larrived, [](RegPacket& p) { arrive(p, 46, -3, "L"); },
     line({b(46), i32(46), i32(0xFFFFFFFD), t("L")}),
     "Larrived u.arrive.id=46 u.arrive.status=-3 u.arrive.nick='L'"},
    {Lcancel, [](RegPacket& p) { p.u.id = 47; }, line({b(47), i32(47)}), "Lcancel u.id=47"},
    {Lleft, [](RegPacket& p) { leave(p, 48, "M", "gone"); },
     line({b(48), i32(48), t("M"), t("gone")}),
     "Lleft u.leave.id=48 u.leave.nick='M' u.leave.reason='gone'"},
    {Lstart, [](RegPacket& p) { p.u.match.offer = 49, p.u.match.matchid = 490; },
     line({b(49), i32(49), i32(490)}), "Lstart u.match.offer=49 u.match.matchid=490"},
    {Lendplay,
     [](RegPacket& p) {
         // The offer of 77 must appear in neither form, because Lendplay carries only matchid and
         // reason. Lstart and Pplay use the same member and do send the offer.
         p.u.match.offer = 77, p.u.match.matchid = 50;
         put(p.u.match.reason, "won");
     },
     line({b(50), i32(50), t("won")}), "Lendplay u.match.matchid=50 u.match.reason='won'"},
    {Lmessage, [](RegPacket& p) { msg(p, "N", "gg"); }, line({b(51), t("N"), t("gg")}),
     "Lmessage u.msg.nick='N' u.msg.text='gg'"},
    {Rwithdrawn, [](RegPacket& p) { p.u.id = 52; }, line({b(52), i32(52)}),
     "Rwithdrawn u.id=52"},
    {Rnotify, [](RegPacket&) {}, {53}, "Rnotify"},
    {Rretraction, [](RegPacket& p) { choice(p, 54, "O", "never sent"); },
     line({b(54), i32(54), t("O")}), "Rretraction u.choice.pid=54 u.choice.nick='O'"},
};

// Takes each row through pack, dump, unpack, dump and pack again. Comparing against handwritten
// bytes matters: a pure round trip would still pass if packing and unpacking shared the same
// mistake in field order or width.
TEST(RegGolden, EveryKindPacksUnpacksAndDumpsAsWrittenByHand) {
    // Together with the index check in the loop, this makes a new kind fail the test until it has
    // a row, and makes a row in the wrong place fail as well.
    ASSERT_EQ(std::size(goldenPackets), size_t(kRegKindCount));
    for (size_t i = 0; i < std::size(goldenPackets); ++i) {
        const GoldenPacket& g = goldenPackets[i];
        SCOPED_TRACE(g.text);
        EXPECT_EQ(g.kind, i);
        RegPacket p = packet(g.kind);
        g.fill(p);

        uint8_t out[kRegPackedMax];
        int32_t n = reg_pack(&p, out, sizeof out);
        // A refused pack returns 0, which gives an empty Bytes here and so a plain mismatch with
        // the expected line.
        EXPECT_EQ(Bytes(out, out + n), g.line);

        char text[kRegDumpMax];
        // The returned length does not count the terminating NUL, so it is compared with strlen.
        EXPECT_EQ(reg_dump(&p, text, sizeof text), int32_t(std::strlen(g.text)));
        EXPECT_STREQ(text, g.text);

        // The kind starts as 0xEE, which is no known kind, so the check below passes only if
        // unpacking writes the kind itself. The union starts as zeros, so fields that are not on
        // the line stay 0 in this packet.
        RegPacket back = packet(0xEE);
        ASSERT_EQ(reg_unpack(g.line.data(), &back, int32_t(g.line.size())), int32_t(g.line.size()));
        EXPECT_EQ(back.kind, g.kind);
        // The original packet may hold off-line values that this one lacks, such as offer 77
        // against 0 for Lendplay. Getting the same text from both shows that the dump ignores
        // them.
        reg_dump(&back, text, sizeof text);
        EXPECT_STREQ(text, g.text);
        // For kinds with data, the unpacked packet points into g.line, which lives as long as the
        // table, so packing it again here still reads valid bytes.
        n = reg_pack(&back, out, sizeof out);
        EXPECT_EQ(Bytes(out, out + n), g.line);
    }
}

// The limit of every text each kind carries, in line order, from the kind table.
TEST(RegGolden, TextLimitsOfEveryKind) {
    // The limits count the terminating NUL: 21 leaves room for 20 characters and 128 for 127. The
    // order inside each list is the order of the texts in the layout.
    const std::vector<uint16_t> obj = {41}, open = {128, 128}, choice = {21, 128}, msg = {21, 128},
                                param = {16, 16}, leave = {21, 128}, arrive = {21}, none = {};
    // Indexed by kind number, so the position of an entry is what gives it meaning. If one were
    // dropped, the later ones would shift down and the array would still compile, with an empty
    // vector at the end.
    const std::vector<uint16_t> limits[kRegKindCount] = {
        {21, 9, 29, 57, 36, 36, 36, 36, 9, 201, 16}, // Parrive
        obj,
        obj,
        obj,
        obj,
        open, // Pcreate .. Popen
        none,
        none,
        none,
        none,
        none, // Pread .. Pretract
        choice,
        choice,
        none,
        none,
        msg,
        param, // Paccept .. Psetparam
        none,
        none,
        none,
        none,
        none,
        leave, // Pselect .. Pleave
        arrive,
        obj,
        obj,
        obj,
        obj, // Rarrived .. Rdelete
        none,
        none,
        none,
        {21}, // Ropen .. Roffer
        none,
        none,
        none,
        choice,
        choice, // Rretract .. Rreject
        {128},
        msg,
        leave,
        none,
        leave, // Rerror .. Rdisconnect
        arrive,
        choice,
        choice,
        param,
        arrive, // Lnewplayer .. Larrived
        none,
        leave,
        none,
        {128},
        msg, // Lcancel .. Lmessage
        none,
        none,
        {21}, // Rwithdrawn .. Rretraction
    };
    for (int kind = 0; kind < kRegKindCount; ++kind) {
        SCOPED_TRACE(reg_kind_name(kind));
        std::vector<uint16_t> got;
        // A lambda cannot call itself by name here, so it receives itself as the first argument.
        // It descends into a nested record at the point where the record stands among the fields,
        // which keeps the collected widths in layout order.
        auto walk = [&](auto&& self, const RecordLayout& l) -> void {
            for (uint16_t i = 0; i < l.count; ++i) {
                if (l.fields[i].type == FieldType::Text) got.push_back(l.fields[i].width);
                if (l.fields[i].type == FieldType::Record) self(self, *l.fields[i].nested);
            }
        };
        // The layout is dereferenced without a check, so each kind below kRegKindCount must have
        // one, even a kind that carries no fields.
        walk(walk, *reg_kind_layout(kind));
        EXPECT_EQ(got, limits[kind]);
    }
}

// Checks both ends of the range: 0 and 54 are the first and last known kinds, and the numbers just
// outside it, -1 and 55, give a null pointer that callers must be ready for.
TEST(RegGolden, KindNames) {
    EXPECT_STREQ(reg_kind_name(0), "Parrive");
    EXPECT_STREQ(reg_kind_name(54), "Rretraction");
    EXPECT_EQ(reg_kind_name(55), nullptr);
    EXPECT_EQ(reg_kind_name(-1), nullptr);
}

// The received data is not copied: the packet points into the caller's bytes.
TEST(RegUnpack, DataPointsIntoTheReceivedBytes) {
    // The pad byte is 0xAB here where other lines use 0, so the test also shows that its value is
    // not checked.
    Bytes in = line({b(Rread), i32(2), i32(3), b(0xAB), raw({7, 8, 9})});
    RegPacket p = packet(0);
    ASSERT_EQ(reg_unpack(in.data(), &p, int32_t(in.size())), int32_t(in.size()));
    // The data starts at offset 10: 1 byte of kind, 4 of fid, 4 of count and 1 of pad.
    EXPECT_EQ(value(p.u.io.data), in.data() + 10);
    EXPECT_EQ(value(p.u.io.count), 3);

    in = line({b(Rfind), t("user"), i32(2), b(0), raw({5, 6})});
    ASSERT_EQ(reg_unpack(in.data(), &p, int32_t(in.size())), int32_t(in.size()));
    // The terms are the kind, the text "user" as a 2-byte length plus 5 bytes with its NUL, the
    // 4-byte size and the pad, which puts the data at offset 13.
    EXPECT_EQ(value(p.u.obj.data), in.data() + 1 + 7 + 4 + 1);
}

// An accepted input must make reg_unpack return its whole length, and a refused one must make it
// return 0. The note is what a failing row shows.
struct Case {
    const char* note;
    Bytes in;
    bool accepted;
};

// Most limits come as a pair, the largest value taken and the first one refused. Lengths include
// the NUL, so t(chars(20)) is a text of 21 and fits a nick, while t(chars(21)) is 22 and does not.
// An empty text is therefore a length of 1 with a NUL, and a length of 0 is refused. tl() states
// the length separately from the bytes, which allows lines where the two disagree or the NUL is
// absent.
const Case cases[] = {
    {"empty input", {}, false},
    {"Pselect alone", {17}, true},
    {"Pselect with a byte left over", {17, 0}, false},
    {"unknown kind alone", {200}, true},
    {"unknown kind with a byte left over", {200, 1}, false},
    {"kind 55 is the first unknown", {55}, true},
    {"Pclose", line({b(Pclose), i32(4)}), true},
    {"Pclose cut short", line({b(Pclose), raw({0, 0, 4})}), false},
    {"Pclose with trailing bytes", line({b(Pclose), i32(4), b(0)}), false},
    {"text length 0", line({b(Pmessage), tl(0, {}), t("x")}), false},
    {"nick at its limit of 21", line({b(Pmessage), t(chars(20)), t("x")}), true},
    {"nick one over (22)", line({b(Pmessage), t(chars(21)), t("x")}), false},
    {"text without its NUL is taken, one shorter", line({b(Pmessage), tl(2, {'a', 'b'}), t("")}),
     true},
    {"text length past the end", line({b(Pmessage), t("a"), tl(9, {'a', 0})}), false},
    {"text length cut in half", line({b(Pmessage), t("a"), raw({0})}), false},
    {"reason at 128", line({b(Rerror), b(1), t(chars(127))}), true},
    {"reason at 129", line({b(Rerror), b(1), t(chars(128))}), false},
    {"Rerror without reason", line({b(Rerror), b(1)}), false},
    {"name 16 in Psetparam", line({b(Psetparam), i32(1), t(chars(15)), t("")}), true},
    {"name 17 in Psetparam", line({b(Psetparam), i32(1), t(chars(16)), t("")}), false},
    {"object name at 41", line({b(Pcreate), t(chars(40)), i32(0), b(0)}), true},
    {"object name at 42", line({b(Pcreate), t(chars(41)), i32(0), b(0)}), false},
    {"database data count 0", line({b(Pcreate), t("club"), i32(0), b(0)}), true},
    {"database data count 4096", line({b(Pcreate), t("club"), i32(4096), b(0), fill(4096, 1)}),
     true},
    {"database data count 4097", line({b(Pcreate), t("club"), i32(4097), b(0), fill(4097, 1)}),
     false},
    {"database count negative", line({b(Pcreate), t("club"), i32(0xFFFFFFFF), b(0)}), false},
    {"database data one byte short", line({b(Rfind), t("club"), i32(3), b(0), raw({1, 2})}), false},
    {"database data one byte over", line({b(Rfind), t("club"), i32(1), b(0), raw({1, 2})}), false},
    {"database packet without its pad byte", line({b(Rfind), t("club"), i32(0)}), false},
    {"read count 0", line({b(Rread), i32(1), i32(0), b(0)}), true},
    {"read count 4096", line({b(Rread), i32(1), i32(4096), b(0), fill(4096, 2)}), true},
    {"read count 4097", line({b(Rread), i32(1), i32(4097), b(0), fill(4097, 2)}), false},
    {"read count 0x80000000", line({b(Rread), i32(0x80000000), b(0)}), false},
    {"Pread is three int32s", line({b(Pread), i32(1), i32(2), i32(3)}), true},
    {"Pread carries no data", line({b(Pread), i32(1), i32(2), i32(0), b(0)}), false},
    {"Lendplay has no offer on the line", line({b(Lendplay), i32(1), t("r")}), true},
    {"Lendplay with an offer is too long", line({b(Lendplay), i32(1), i32(2), t("r")}), false},
    {"Rretraction has no reason", line({b(Rretraction), i32(1), t("n"), t("r")}), false},
    {"Parrive cv at 201",
     line({b(Parrive), i32(1), t(""), t(""), b(0), b(0), t(""), t(""), t(""), t(""), t(""), t(""),
           t(""), t(chars(200)), t(""), b(0)}),
     true},
    {"Parrive cv at 202",
     line({b(Parrive), i32(1), t(""), t(""), b(0), b(0), t(""), t(""), t(""), t(""), t(""), t(""),
           t(""), t(chars(201)), t(""), b(0)}),
     false},
    {"Parrive nickname at 22",
     line({b(Parrive), i32(1), t(chars(21)), t(""), b(0), b(0), t(""), t(""), t(""), t(""), t(""),
           t(""), t(""), t(""), t(""), b(0)}),
     false},
    {"Parrive without sendmarketing",
     line({b(Parrive), i32(1), t(""), t(""), b(0), b(0), t(""), t(""), t(""), t(""), t(""), t(""),
           t(""), t(""), t("")}),
     false},
};

// Accepting means consuming the whole input: leftover bytes are a refusal, never a shorter
// positive result. So a result is either the full length or 0.
TEST(RegUnpack, AcceptanceTable) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        RegPacket p = packet(0);
        int32_t want = c.accepted ? int32_t(c.in.size()) : 0;
        EXPECT_EQ(reg_unpack(c.in.data(), &p, int32_t(c.in.size())), want);
    }
}

// Only the given length counts, whatever lies beyond it in the buffer.
TEST(RegUnpack, ReadsNothingPastLength) {
    // Eight bytes are in the buffer, but a Pclose is only 5. With length 5 the three extra bytes
    // must not count as leftovers, and with length 4 the missing fifth byte must not be fetched
    // although it is there.
    Bytes in = line({b(Pclose), i32(4), raw({9, 9, 9})});
    RegPacket p = packet(0);
    EXPECT_EQ(reg_unpack(in.data(), &p, 5), 5);
    EXPECT_EQ(value(p.u.fid), 4);
    EXPECT_EQ(reg_unpack(in.data(), &p, 4), 0);
    // A negative length and a null input are refused with 0 like a malformed packet, so callers
    // need only one failure check.
    EXPECT_EQ(reg_unpack(in.data(), &p, -1), 0);
    EXPECT_EQ(reg_unpack(nullptr, &p, 5), 0);
}

// The last byte of a text gives way to the NUL, whatever it was. A length of 3 holding "abc" is
// stored as "ab", and a length of 1 holding "z" becomes the empty text.
TEST(RegUnpack, TextWithoutNulEndsInNulOneShorter) {
    Bytes in = line({b(Pmessage), tl(3, {'a', 'b', 'c'}), tl(1, {'z'})});
    RegPacket p = packet(0);
    ASSERT_EQ(reg_unpack(in.data(), &p, int32_t(in.size())), int32_t(in.size()));
    EXPECT_STREQ(p.u.msg.nick, "ab");
    EXPECT_STREQ(p.u.msg.text, "");
}

// A refused packet leaves the caller's packet as it was, every byte of it.
TEST(RegUnpack, RefusedPacketIsLeftUntouched) {
    RegPacket before = packet(Pmessage);
    msg(before, "OLD", "old text");
    // The first line fails only at its last text, after a valid id and nick. The second is a
    // complete message with one byte too many, and the third has a count over the limit. An
    // unpacker that stored fields as it read them would already have changed the packet in the
    // first two cases.
    const Bytes refused[] = {
        line({b(Pleave), i32(9), t("NEW"), tl(0, {})}),
        line({b(Pmessage), t("NEW"), t("new"), b(0)}),
        line({b(Rread), i32(7), i32(4097)}),
    };
    for (const Bytes& in : refused) {
        RegPacket p = before;
        EXPECT_EQ(reg_unpack(in.data(), &p, int32_t(in.size())), 0);
        // Comparing raw bytes covers the whole union, including members that the packet's kind
        // does not use. It works because the packet is packed and has no padding with undefined
        // contents.
        EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
    }
}

// An accepted packet writes only its own fields; the rest of the union keeps its bytes.
TEST(RegUnpack, AcceptedPacketKeepsTheRestOfTheUnion) {
    // Lendplay is used because its line skips the offer, so 1234 must survive while matchid and
    // reason from the same member are replaced. Code that reads an unpacked packet must therefore
    // not expect zeros in fields its kind does not carry.
    RegPacket p = packet(Lendplay);
    p.u.match.offer = 1234;
    put(p.u.match.reason, "long old reason");
    Bytes in = line({b(Lendplay), i32(5), t("new")});
    ASSERT_EQ(reg_unpack(in.data(), &p, int32_t(in.size())), int32_t(in.size()));
    EXPECT_EQ(value(p.u.match.offer), 1234);
    EXPECT_EQ(value(p.u.match.matchid), 5);
    EXPECT_STREQ(p.u.match.reason, "new");
}

// Holds because no field on a line is optional: a packet that ends early is missing a field or
// part of the data its count announced. The full line stays in memory, and only the length passed
// gets shorter. Cut 0 covers empty input, the only cut there is for one-byte kinds such as
// Pselect.
TEST(RegUnpack, EveryCutOfEveryGoldenPacketIsRefused) {
    for (const GoldenPacket& g : goldenPackets) {
        SCOPED_TRACE(g.text);
        for (size_t cut = 0; cut < g.line.size(); ++cut) {
            RegPacket p = packet(0);
            EXPECT_EQ(reg_unpack(g.line.data(), &p, int32_t(cut)), 0) << "cut at " << cut;
        }
    }
}

TEST(RegPack, DatabaseAndReadLimits) {
    // One byte more than the largest allowed count, so the rows with 4097 have real memory behind
    // them and are refused for the count alone.
    static uint8_t data[4097];
    const struct {
        const char* note;
        uint8_t kind;
        int32_t count;
        const uint8_t* bytes;
        int32_t length; // 0 = refused
    } rows[] = {
        {"size 0: kind, text, size, pad", Pcreate, 0, nullptr, 1 + (2 + 5) + 4 + 1},
        {"size 4096", Rcreate, 4096, data, 1 + (2 + 5) + 4 + 1 + 4096},
        {"size 4097", Pupdate, 4097, data, 0},
        {"size negative", Pfind, -1, data, 0},
        {"size without data", Pdelete, 2, nullptr, 0},
        {"read count 0 is ten bytes", Rread, 0, nullptr, 10},
        {"read count 4096", Rread, 4096, data, 4106},
        {"read count 4097", Rread, 4097, data, 0},
        {"read count without data", Rread, 5, nullptr, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.note);
        RegPacket p = packet(r.kind);
        // Read replies keep their count and data in a different union member from the database
        // kinds, so the row's values have to go to the member its kind will be packed from.
        if (r.kind == Rread) {
            p.u.io.count = r.count;
            p.u.io.data = r.bytes;
        } else {
            obj(p, "club", r.count, r.bytes);
        }
        // The buffer has room even for the oversized rows: 4097 bytes of data with the name "club"
        // would need 4110. A result of 0 therefore comes from the count limit and not from lack of
        // space.
        uint8_t out[kRegPackedMax + 8];
        EXPECT_EQ(reg_pack(&p, out, sizeof out), r.length);
    }
    // The longest packet of all: 1 for the kind, 2 + 41 for a full object name, 4 for the size, 1
    // for the pad and 4096 of data make 4145. It fits a buffer of kRegPackedMax and is refused
    // with one byte less, so the constant has to be exactly this sum.
    RegPacket longest = packet(Pupdate);
    obj(longest, std::string(40, 'o').c_str(), 4096, data);
    uint8_t out[kRegPackedMax];
    EXPECT_EQ(reg_pack(&longest, out, sizeof out), 4145);
    EXPECT_EQ(reg_pack(&longest, out, sizeof out - 1), 0);
}

// An unknown kind has no layout, so the id of 77 is not sent. The byte still survives packing and
// unpacking, and the dump shows the number in place of a name.
TEST(RegPack, UnknownKindIsItsByteAlone) {
    RegPacket p = packet(200);
    p.u.id = 77;
    uint8_t out[8] = {};
    ASSERT_EQ(reg_pack(&p, out, sizeof out), 1);
    EXPECT_EQ(out[0], 200);
    RegPacket back = packet(0);
    EXPECT_EQ(reg_unpack(out, &back, 1), 1);
    EXPECT_EQ(back.kind, 200);
    char text[32];
    EXPECT_EQ(reg_dump(&back, text, sizeof text), 12);
    EXPECT_STREQ(text, "unknown(200)");
}

// A Pclose needs 1 + 4 = 5 bytes. A buffer of exactly that size is enough, and a smaller one gives
// 0 rather than a partial packet.
TEST(RegPack, RefusesAnOutputTooSmall) {
    RegPacket p = packet(Pclose);
    p.u.fid = 4;
    uint8_t out[5];
    EXPECT_EQ(reg_pack(&p, out, 4), 0);
    EXPECT_EQ(reg_pack(&p, out, 5), 5);
    EXPECT_EQ(reg_pack(&p, out, 0), 0);
}

// A text array with no NUL in it goes out as width - 1 characters and a NUL.
TEST(RegPack, TextWithoutNulInMemoryIsBounded) {
    // Both arrays are filled to their last byte, so a search for the NUL that ignored the array
    // width would run on past the field. The 21-byte nick goes out as 20 characters and the
    // 128-byte text as 127.
    RegPacket p = packet(Pmessage);
    std::memset(p.u.msg.nick, 'n', sizeof p.u.msg.nick);
    std::memset(p.u.msg.text, 't', sizeof p.u.msg.text);
    uint8_t out[kRegPackedMax];
    int32_t n = reg_pack(&p, out, sizeof out);
    EXPECT_EQ(Bytes(out, out + n), line({b(Pmessage), t(chars(20, 'n')), t(chars(127, 't'))}));
}

// Every field at full width, every int at its longest.
RegPacket fullPacket(uint8_t kind) {
    RegPacket p = packet(kind);
    // Filling the union with a letter leaves its text arrays without a NUL, so the dump has to
    // stop by itself at width - 1 characters.
    std::memset(&p.u, 'w', sizeof p.u);
    const RecordLayout* layout = reg_kind_layout(kind);
    // Puts the lowest int32, 11 characters when printed, into the integer fields the layout lists
    // directly. Offsets count from the start of the packet, and memcpy is used since a packed
    // field may be misaligned. The value is written as a subtraction because 2147483648 does not
    // fit an int and so cannot simply be negated.
    for (uint16_t i = 0; layout && i < layout->count; ++i) {
        const FieldLayout& f = layout->fields[i];
        int32_t low = -2147483647 - 1;
        if (f.type == FieldType::Int32)
            std::memcpy(reinterpret_cast<uint8_t*>(&p) + f.offset, &low, 4);
    }
    // The loop does not go into nested records, so the numbers of a sign-on are set by hand.
    // Single characters are dumped as unsigned numbers, which makes 255 with its three digits the
    // longest.
    p.u.player.id = -2147483647 - 1;
    p.u.player.suspect = p.u.player.blacklisted = p.u.player.sendmarketing = char(255);
    return p;
}

TEST(RegDump, FullSignOnIsTheLongestText) {
    RegPacket p = fullPacket(Parrive);
    char text[kRegDumpMax];
    // The sum behind 668: 467 characters of text at full width without the password, 11 for the
    // id, 3 for each of the three character fields, and 181 for the kind name, field names,
    // quotes, spaces and equals signs. With the NUL, kRegDumpMax must be at least 669.
    EXPECT_EQ(reg_dump(&p, text, sizeof text), 668);
    EXPECT_EQ(std::strlen(text), 668u);
}

// Starts at 1 because kind 0, the sign-on, is the longer one tested above. The bound is reached by
// Popen: 5 for the name, 12 + 11 for fid, 15 + 127 for name and 17 + 127 for filter give 314.
TEST(RegDump, NoOtherKindExceeds314) {
    for (int kind = 1; kind < kRegKindCount; ++kind) {
        RegPacket p = fullPacket(uint8_t(kind));
        char text[kRegDumpMax];
        int32_t n = reg_dump(&p, text, sizeof text);
        EXPECT_LE(n, 314) << text;
        if (kind == Popen) {
            EXPECT_EQ(n, 314);
        }
    }
}

// The trace forms packets in a 256-byte line: a full sign-on must be cut there, not overrun.
TEST(RegDump, LongTextIsCutToTheBuffer) {
    RegPacket p = fullPacket(Parrive);
    char full[kRegDumpMax];
    reg_dump(&p, full, sizeof full);
    // Size 1 has room for the NUL only, 668 loses just the last character, and 669 is the first
    // size that holds the full text.
    for (size_t size : {size_t(1), size_t(8), size_t(256), size_t(668), size_t(669)}) {
        SCOPED_TRACE(size);
        char buf[800];
        std::memset(buf, '#', sizeof buf);
        int32_t n = reg_dump(&p, buf, size);
        // On a cut the result is the number of characters actually written, not the length the
        // full text would have had. At size 256 it is 255, so a caller can use it directly as the
        // length of the string.
        EXPECT_EQ(n, int32_t(size - 1));
        EXPECT_EQ(std::string(buf), std::string(full, size - 1));
        // The first byte past the given size must still hold the filler. The array of 800 keeps
        // this index valid for the largest size, 669.
        EXPECT_EQ(buf[size], '#');
    }
    // With size 0 there is no room even for the NUL, so nothing may be written and the buffer is
    // not a valid string afterwards.
    char none[1] = {'#'};
    EXPECT_EQ(reg_dump(&p, none, 0), 0);
    EXPECT_EQ(none[0], '#');
}

TEST(RegDump, PasswordIsPrintedEmptyWhateverItHolds) {
    // The last one has 8 characters, the most a password field of width 9 can hold beside its NUL.
    for (const char* password : {"", "QZ", "SECRET", "12345678"}) {
        RegPacket p = packet(Parrive);
        put(p.u.player.nickname, "ANNA");
        put(p.u.player.password, password);
        char text[kRegDumpMax];
        reg_dump(&p, text, sizeof text);
        std::string s(text);
        EXPECT_NE(s.find(" nickname='ANNA' password='' suspect=0"), std::string::npos) << s;
        // An empty string is found in any text at position 0, so this check would fail for the
        // empty password and is skipped there.
        if (*password) {
            EXPECT_EQ(s.find(password), std::string::npos) << s;
        }
    }
}

// Only the dump hides the password. Packing must send it unchanged, or the receiver of the sign-on
// would get an empty one.
TEST(RegDump, SignOnPackedStillCarriesThePassword) {
    RegPacket p = packet(Parrive);
    put(p.u.player.password, "PW");
    uint8_t out[kRegPackedMax];
    int32_t n = reg_pack(&p, out, sizeof out);
    // The comparison below reads out[8] to out[12], so the packet has to be at least 13 bytes long
    // before they mean anything.
    ASSERT_GT(n, 12);
    // The password starts after 1 byte of kind, 4 of id and 3 for the empty nickname, which is at
    // offset 8. It takes 2 + 3 = 5 bytes, its length and "PW" with the NUL.
    EXPECT_EQ(Bytes(out + 8, out + 13), line({t("PW")}));
}

TEST(RegEncode, BlockHoldsExactlyThePackedBytes) {
    RegPacket p = packet(Pclose);
    p.u.fid = 4;
    // The block begins longer than the packet, 40 bytes of 0xCC against 5. Encoding must therefore
    // set the length as well as the bytes, or old filler would follow the packet.
    Block block(std::vector<uint8_t>(40, 0xCC).data(), 40);
    ASSERT_EQ(reg_encode(&p, block), 5);
    EXPECT_EQ(Bytes(block.data(), block.data() + block.length()),
              Bytes({0x07, 0x00, 0x00, 0x00, 0x04}));
}

// A count of 4097 is over the limit, so packing refuses it. The block must keep both its length
// and its bytes, which means it may not be resized or cleared before packing has succeeded.
TEST(RegEncode, RefusedPacketLeavesTheBlockAlone) {
    RegPacket p = packet(Rread);
    p.u.io.count = 4097;
    const uint8_t old[] = {1, 2, 3};
    Block block(old, 3);
    EXPECT_EQ(reg_encode(&p, block), 0);
    EXPECT_EQ(Bytes(block.data(), block.data() + block.length()), Bytes({1, 2, 3}));
}

// No memory for the block is a failure, not a success with stale bytes.
TEST(RegEncode, BlockThatCannotGrowIsAFailure) {
    RegPacket p = packet(Pmessage);
    // This message packs to 1 + 7 + 37 = 45 bytes, far more than the 3 in the block, so encoding
    // it has to ask for more memory.
    msg(p, "ANNA", "a longer text than the block holds");
    const uint8_t old[] = {1, 2, 3};
    Block block(old, 3);
    mem_fail_next(1);
    int32_t n = reg_encode(&p, block);
    // Set back before the first check, so that the forced failure cannot carry over into the
    // assertions or later tests. The result is kept in n for this reason.
    mem_fail_next(0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Bytes(block.data(), block.data() + block.length()), Bytes({1, 2, 3}));
}

// The length argument, not the size of the block, says where the packet ends: 5 of the 7 bytes
// form a complete Pclose. Failure is a null pointer here, where reg_unpack gives 0.
TEST(RegDecode, DecodesExactlyLengthBytesOfTheBlock) {
    const uint8_t bytes[] = {0x07, 0x00, 0x00, 0x00, 0x04, 0xEE, 0xEE};
    Block block(bytes, sizeof bytes);
    RegPacket* p = reg_decode(block, 5);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->kind, Pclose);
    EXPECT_EQ(value(p->u.fid), 4);
    EXPECT_EQ(reg_decode(block, 7), nullptr);  // bytes left over
    EXPECT_EQ(reg_decode(block, 8), nullptr);  // more than the block holds
    EXPECT_EQ(reg_decode(block, -1), nullptr); // nonsense length
    // An empty block with length 0 is refused like any empty input, since a packet needs at least
    // its kind byte.
    EXPECT_EQ(reg_decode(Block(), 0), nullptr);
}

// One decode packet: each decode overwrites the last, a refused one leaves it be.
TEST(RegDecode, OneSharedPacket) {
    const uint8_t first[] = {Pcancel, 0, 0, 0, 1};
    const uint8_t second[] = {Plockin, 0, 0, 0, 2};
    // A Pleave whose nick has length 0 is refused only after a valid kind and id, so the checks at
    // the end would notice if either had already been stored.
    const uint8_t bad[] = {Pleave, 0, 0, 0, 3, 0, 0};
    RegPacket* a = reg_decode(Block(first, 5), 5);
    ASSERT_NE(a, nullptr);
    RegPacket* b = reg_decode(Block(second, 5), 5);
    // Both calls return the same address, so the pointer from the first now shows the second
    // packet. A caller that still needs a decoded packet must copy it before the next decode, and
    // must not free it.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->kind, Plockin);
    EXPECT_EQ(reg_decode(Block(bad, 7), 7), nullptr);
    EXPECT_EQ(a->kind, Plockin);
    EXPECT_EQ(value(a->u.id), 2);
}

} // namespace
