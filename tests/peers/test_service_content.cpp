// The test service's pages and files: how they are cut into pieces, how a page or file ends,
// and which addresses reach a file at all.
#include "message/FramedBus.h"
#include "peers/ServiceContent.h"
#include "peers/ServiceServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
using Bytes = std::vector<uint8_t>;
// The 3000-byte row of the size table holds while this lies between 1000 and 1499: two full pieces
// must leave a rest of at least one byte and at most one piece.
constexpr int32_t piece = ServiceContent::pieceBytes;

// Byte i is i * 7 + seed modulo 256, so seed 5 gives 5, 12, 19 and so on. Neighbouring bytes
// differ, and the run repeats after 256 bytes.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i) out[i] = uint8_t(i * 7 + seed);
    return out;
}

// The parent folders come first because ofstream does not create them. Binary mode keeps the bytes
// as they are, and the stream's destructor closes the file, so a caller can have it served as soon
// as this returns.
void writeFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Adds up the frame header, the message header and the encoded body. A message that fills the
// frame to its last byte still fits.
bool fitsOneFrame(const Message& m) {
    return FramedBus::headerSize + messageHeaderSize + encodedBodySize(m) <= FramedBus::maxFrame;
}

// A content folder of its own for each test, with a file beside it that must stay out of reach.
class ContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name together keep tests running side by side out of each other's
        // files.
        base = fs::path(::testing::TempDir()) /
               ("vk-content-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended before TearDown may have left a folder of the same name.
        fs::remove_all(base);
        folder = base / "pages";
        fs::create_directories(folder / "sub");
        // The two files called secret.txt lie under base but beside pages, so a correct answer
        // never leads to them.
        writeFile(base / "secret.txt", pattern(10, 1));
        writeFile(base / "outside" / "secret.txt", pattern(10, 2));
        writeFile(folder / "page.htm", pattern(100, 3));
        writeFile(folder / "sub" / "pic.img", pattern(40, 4));
        // The first two links sit inside the folder and lead out of it, one to a file and one to a
        // directory. The third stays inside, which shows that a link is judged by where it ends
        // and not refused for being a link.
        fs::create_symlink(base / "secret.txt", folder / "out.htm");
        fs::create_directory_symlink(base / "outside", folder / "link");
        fs::create_symlink(folder / "page.htm", folder / "alias.htm");
    }
    void TearDown() override { fs::remove_all(base); }

    // base is what gets deleted afterwards; folder, one level below it, is what the content object
    // is given.
    fs::path base, folder;
};

// Sizes around the piece boundary; every row is also served as a file.
struct SizeRow {
    size_t size;
    // Empty for a page of no bytes. The tests expect one message more than this holds, so 3000
    // bytes make three data pieces and four messages.
    std::vector<int32_t> pieces; // lengths of the data pieces before the end marker
    const char* why;
};
const SizeRow sizeRows[] = {
    {0, {}, "an empty page is the end marker alone"},
    {1, {1}, "one byte"},
    {size_t(piece) - 1, {piece - 1}, "just under one piece"},
    {size_t(piece), {piece}, "exactly one piece: no empty piece before the end"},
    {size_t(piece) + 1, {piece, 1}, "one byte over"},
    {2 * size_t(piece), {piece, piece}, "exactly two pieces"},
    {3000, {piece, piece, 3000 - 2 * piece}, "a tail"},
};
} // namespace

TEST_F(ContentTest, PagesAreCutIntoPiecesAndEnded) {
    ServiceContent content(folder.string());
    for (const SizeRow& row : sizeRows) {
        SCOPED_TRACE(row.why);
        std::string name = "size" + std::to_string(row.size) + ".htm";
        Bytes bytes = pattern(row.size, uint8_t(row.size));
        // The content object already exists when this file is written, so a page has to be found
        // when it is asked for, not from a list made at construction.
        writeFile(folder / name, bytes);
        std::vector<PloadChunk> chunks = content.chunks("http:///" + name, 17);
        // Must stop the test on a mismatch, since the loop below uses the chunk's index to read
        // row.pieces.
        ASSERT_EQ(chunks.size(), row.pieces.size() + 1);
        Bytes joined;
        for (size_t i = 0; i < chunks.size(); ++i) {
            const PloadChunk& c = chunks[i];
            EXPECT_EQ(c.number, 17) << "every chunk carries the asked number";
            EXPECT_TRUE(fitsOneFrame(c));
            EXPECT_EQ(c.length, c.data.length()) << "a chunk says what it carries";
            // The last chunk is the end marker and has no entry in row.pieces, so it is checked
            // after the loop.
            if (i + 1 < chunks.size()) {
                EXPECT_EQ(c.length, row.pieces[i]) << "piece " << i;
                joined.insert(joined.end(), c.data.data(), c.data.data() + c.data.length());
            }
        }
        EXPECT_EQ(chunks.back().length, 0) << "the page ends with a chunk of no data";
        EXPECT_EQ(chunks.back().data.length(), 0);
        EXPECT_EQ(joined, bytes) << "the pieces in order are the page";
    }
    // An empty page and a refused one both come back as a single chunk of no data. The list of
    // refusals is what tells them apart.
    EXPECT_TRUE(content.refusals().empty());
}

TEST_F(ContentTest, FilesAreCutIntoNamedPiecesAndEnded) {
    ServiceContent content(folder.string());
    for (const SizeRow& row : sizeRows) {
        SCOPED_TRACE(row.why);
        std::string name = "file" + std::to_string(row.size) + ".zip";
        Bytes bytes = pattern(row.size, uint8_t(row.size + 5));
        // Stored one folder down so that the name check below can fail: the address says sub/, the
        // pieces must not.
        writeFile(folder / "sub" / name, bytes);
        std::vector<PloadFile> pieces = content.filePieces("http:///sub/" + name);
        ASSERT_EQ(pieces.size(), row.pieces.size() + 1);
        Bytes joined;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const PloadFile& p = pieces[i];
            // Checked on the end piece too. An empty file therefore still carries its name, unlike
            // a file that is refused, which ends with an empty one.
            EXPECT_STREQ(p.name.c_str(), name.c_str()) << "the file's own name, no folder";
            EXPECT_TRUE(fitsOneFrame(p));
            EXPECT_EQ(p.length, p.data.length());
            if (i + 1 < pieces.size()) {
                EXPECT_EQ(p.length, row.pieces[i]) << "piece " << i;
                joined.insert(joined.end(), p.data.data(), p.data.data() + p.data.length());
            }
        }
        EXPECT_EQ(pieces.back().length, 0) << "a piece of length 0 ends the file";
        EXPECT_EQ(joined, bytes);
    }
}

TEST_F(ContentTest, WhichAddressesReachAFile) {
    ServiceContent content(folder.string());
    std::string secret = fs::canonical(base / "secret.txt").string();
    struct Row {
        std::string address;
        // Chooses the branch in the loop below. A served row may leave the reason null because
        // that branch does not read it.
        const char* served; // the file inside the folder, or null when refused
        const char* reason; // why it is refused
    } rows[] = {
        {"http:///page.htm", "page.htm", nullptr},
        {"page.htm", "page.htm", nullptr},
        {"/page.htm", "page.htm", nullptr},
        {"http://anyhost/page.htm", "page.htm", nullptr},
        {"file:/page.htm", "page.htm", nullptr},
        {"http:///sub/pic.img", "sub/pic.img", nullptr},
        {"http:///alias.htm", "page.htm", nullptr},
        {"http:///../secret.txt", nullptr, "outside the content folder"},
        {"../secret.txt", nullptr, "outside the content folder"},
        {"http:///sub/../page.htm", nullptr, "outside the content folder"},
        {"http:///sub/../../secret.txt", nullptr, "outside the content folder"},
        {"http:///./page.htm", nullptr, "outside the content folder"},
        {"http://host/" + secret, nullptr, "outside the content folder"},
        {"http:///" + secret, nullptr, "outside the content folder"},
        {"http://" + secret, nullptr, "no such file"}, // a path below the folder's top
        {secret, nullptr, "no such file"},
        {"http:///out.htm", nullptr, "outside the content folder"},
        {"http:///link/secret.txt", nullptr, "outside the content folder"},
        {"http:///sub\\..\\..\\secret.txt", nullptr, "outside the content folder"},
        {std::string("http:///page.htm\x01", 17), nullptr, "outside the content folder"},
        {"http:///%2e%2e/secret.txt", nullptr, "no such file"},
        {"http:///sub", nullptr, "not a file"},
        {"http:///sub/", nullptr, "outside the content folder"},
        {"http:///nothing.htm", nullptr, "no such file"},
        {"", nullptr, "no path"},
        {"http:", nullptr, "no path"},
        {"http:///", nullptr, "no path"},
        {"http://host", nullptr, "no path"},
        {"http:///" + std::string(2000, 'a'), nullptr, "address too long"},
    };
    // pathOf answers with links resolved: alias.htm comes back as page.htm. The expected path must
    // be resolved as well, or a temporary folder reached through a link would make the served rows
    // fail.
    std::string canonicalFolder = fs::canonical(folder).string();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        std::string why;
        std::string path = content.pathOf(row.address, &why);
        if (row.served) {
            EXPECT_EQ(path, canonicalFolder + "/" + row.served);
        } else {
            EXPECT_EQ(path, "");
            EXPECT_EQ(why, row.reason);
            // The same address goes through the page request, which must refuse it for the same
            // reason and still answer, with the number asked for.
            std::vector<PloadChunk> chunks = content.chunks(row.address, 3);
            ASSERT_EQ(chunks.size(), 1u) << "a refused page is ended at once";
            EXPECT_EQ(chunks[0].length, 0);
            EXPECT_EQ(chunks[0].number, 3);
            ASSERT_FALSE(content.refusals().empty());
            EXPECT_EQ(content.refusals().back(), row.address + ": " + row.reason);
        }
    }
}

TEST_F(ContentTest, AFileThatCannotBeServedEndsWithNoName) {
    ServiceContent content(folder.string());
    // Three different causes, a missing file, a path leading out and a directory, must look the
    // same to the client.
    for (const char* address : {"http:///missing.zip", "http:///../secret.txt", "http:///sub"}) {
        SCOPED_TRACE(address);
        std::vector<PloadFile> pieces = content.filePieces(address);
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_STREQ(pieces[0].name.c_str(), "") << "no name the client could write";
        EXPECT_EQ(pieces[0].length, 0);
    }
    // One entry for each request above, so a refusal is noted once and not once per check.
    EXPECT_EQ(content.refusals().size(), 3u);
}

TEST_F(ContentTest, AMissingFolderServesNothing) {
    ServiceContent content((base / "no-such-folder").string());
    std::string why;
    // page.htm does exist in the fixture's pages folder, but this object was given another one.
    // The reason must name the folder, not the file.
    EXPECT_EQ(content.pathOf("http:///page.htm", &why), "");
    EXPECT_EQ(why, "no content folder");
    EXPECT_EQ(content.chunks("http:///page.htm", 1).size(), 1u);
}

TEST(ServiceContentDemo, TheDemoPagesAreServedByDefault) {
    ServiceContent content;
    EXPECT_EQ(content.folder(), defaultContentFolder());
    for (const char* page : {"http:///v14c.htm", "http:///news.htm"}) {
        SCOPED_TRACE(page);
        std::vector<PloadChunk> chunks = content.chunks(page, 0);
        // At least one piece of data and the end marker; a refused page would give one chunk.
        ASSERT_GE(chunks.size(), 2u) << "the page has something in it";
        EXPECT_EQ(chunks.back().length, 0);
    }
    EXPECT_TRUE(content.refusals().empty());
}

TEST_F(ContentTest, MessagesAreAnsweredByKind) {
    // Ten bytes over one piece, so the answers below carry piece, 10 and 0 bytes.
    writeFile(folder / "up.zip", pattern(piece + 10, 9));
    ServiceContent content(folder.string());
    std::vector<std::string> sent;
    std::vector<int32_t> lengths;
    // Stands in for the line to the client. Names and lengths are kept in the order sent; an
    // answer of another kind would add a name but no length.
    auto send = [&](const Message& m) {
        sent.push_back(messageName(m.kind()));
        if (auto* c = message_cast<PloadChunk>(&m)) lengths.push_back(c->length);
        if (auto* f = message_cast<PloadFile>(&m)) lengths.push_back(f->length);
    };
    struct Row {
        // Builds a new message on the heap when its row runs; the loop's unique_ptr takes
        // ownership.
        std::function<Message*()> make;
        bool handled;
        std::vector<std::string> answers;
        std::vector<int32_t> lengths;
        const char* why;
    } rows[] = {
        {[] { return new CrequestChunk(String("http:///page.htm"), 4); },
         true,
         {"PloadChunk", "PloadChunk"},
         {100, 0},
         "a page"},
        {[] { return new CsubmitForm(String("http:///up.zip"), String("who=ALF")); },
         true,
         {"PloadFile", "PloadFile", "PloadFile"},
         {piece, 10, 0},
         "a form is answered with the file its action names"},
        {[] { return new CsubmitForm(String("nothing.cgi"), String("")); },
         true,
         {"PloadFile"},
         {0},
         "a form naming no file still ends the download"},
        {[] { return new MsendFile(String("up.zip")); },
         true,
         {"PloadFile", "PloadFile", "PloadFile"},
         {piece, 10, 0},
         "a file asked for by name"},
        {[] { return new MsendChunk(4); }, false, {}, {}, "a chunk number alone names nothing"},
        {[] { return new Chello(); }, false, {}, {}, "not content's"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        // The send function appends to these two, so the answers of the row before must go first.
        sent.clear();
        lengths.clear();
        std::unique_ptr<Message> m(row.make());
        // False means the message is left to someone else, and then nothing may have been sent. A
        // form naming no file is still handled: it gets one empty piece.
        EXPECT_EQ(content.handle(*m, send), row.handled);
        EXPECT_EQ(sent, row.answers);
        EXPECT_EQ(lengths, row.lengths);
    }
    // One object serves all the rows, so both forms have piled up by now, including the one whose
    // file was refused. The count is asserted before the entries are read.
    ASSERT_EQ(content.forms().size(), 2u) << "forms are recorded as they came";
    EXPECT_EQ(content.forms()[0].action, "http:///up.zip");
    EXPECT_EQ(content.forms()[0].text, "who=ALF");
    EXPECT_EQ(content.forms()[1].action, "nothing.cgi");
}

TEST(ServiceContentOption, TheFolderComesFromTheCommandLine) {
    struct Row {
        std::string arg;
        std::string problem;
        std::string folder;
    } rows[] = {
        {"--content=/srv/pages", "", "/srv/pages"},
        {"--content=pages", "", "pages"},
        {"--content=", "bad value in --content=", ""},
        {"--content", "bad value in --content", ""},
    };
    // Not const, because the argument vector needs a writable char pointer from arg.data().
    for (Row& row : rows) {
        SCOPED_TRACE(row.arg);
        std::vector<char*> argv{const_cast<char*>("vk_testservice"), row.arg.data()};
        // New for each row, so a folder accepted earlier cannot show up in a later one.
        ServiceConfig config;
        EXPECT_EQ(parseServiceOptions(int(argv.size()), argv.data(), config), row.problem);
        // The folder is compared after an accepted option; for a bad value the returned problem
        // text is what counts.
        if (row.problem.empty()) {
            EXPECT_EQ(config.session.content_dir, row.folder);
        }
    }
    EXPECT_EQ(ServiceConfig{}.session.content_dir, "") << "the demo's own pages by default";
}
