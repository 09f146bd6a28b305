// The welcome page under a dialog, end to end on a line paced at its speed, where its picture
// takes seconds to come: a download asked for before the picture has arrived, and a download
// refused for its name while the picture is on its way. The picture never paints over the
// dialog, and it stands on the page once the dialog has gone.
#include "tests/screens/client_run.h"

namespace {
using namespace clientrun;
namespace fs = std::filesystem;

// The page's picture: 300 by 60 pixels of one colour, stored as it is, so that its 18000 bytes
// take about nine seconds on the line.
constexpr int kPictureWidth = 300, kPictureHeight = 60;
constexpr uint8_t kPictureColour = 0xC4;

void put_le(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char((value >> (8 * i)) & 0xFF);
}

std::string picture() {
    const uint32_t pixels = kPictureWidth * kPictureHeight;
    std::string img;
    put_le(img, pixels + 6, 4);     // expanded: the header and the pixels
    put_le(img, 6 + 4 + pixels, 4); // stored: the header, the stream's flag and the pixels
    put_le(img, kPictureWidth, 2);
    put_le(img, kPictureHeight, 2);
    put_le(img, 8, 2);
    put_le(img, 1, 4); // the stream holds its bytes as they are
    img += std::string(pixels, char(kPictureColour));
    return img;
}

// The welcome page's form's button.
const char* const kForm = "153 137";

// The page's frame, but for the dialog's line of text, which counts the bytes of a transfer;
// the clocks beside it go on ticking under a dialog.
std::vector<uint32_t> pageArea(const testscript::Screenshot& s) {
    std::vector<uint32_t> out = area(s, 102, 120, 495, 117);
    const std::vector<uint32_t> below = area(s, 102, 248, 495, 142);
    out.insert(out.end(), below.begin(), below.end());
    return out;
}

class CoveredWelcome : public ClientRun {
  protected:
    void SetUp() override {
        ClientRun::SetUp();
        const std::string content = dir + "/content";
        fs::create_directories(content);
        put(content + "/wide.img", picture());
        // Six pieces: the transfer is still going once the picture has come.
        put(content + "/notes.txt", std::string(6 * 1024, 'n'));
        put(content + "/v14c.htm",
            "<html><body>\n<form action=\"notes.txt\"><input type=submit "
            "name=f></form>\n<p>Below it, under the dialog:</p>\n<p>the picture.</p>\n"
            "<img src=\"wide.img\" width=300 height=60>\n"
            "</body></html>\n");
        options = {"--trace-nick=ALF", "--content=" + content};
    }
    std::string awaitTrace(const std::string& text) {
        return "await 60 " + dir + "/api.log " + text + "\n";
    }
    // Connect, and the page drawn with its picture asked for.
    std::string toTheWelcome() {
        return std::string("wait 3\n") + click(kConnect) + "wait 20\nkey F12\nwait 5\n" + kSettle +
               awaitTrace("displaypage") + kSettle;
    }
    std::string trace() { return slurp(dir + "/api.log"); }
    // The picture's place: where the page back from under the dialog first differs from the
    // page before the picture came, and the picture's whole rectangle is of one colour there.
    static bool findPicture(const testscript::Screenshot& before,
                            const testscript::Screenshot& after, int* x, int* y) {
        for (int j = 120; j < 390; ++j)
            for (int i = 102; i < 597; ++i)
                if (after.px(i, j) != before.px(i, j)) {
                    *x = i;
                    *y = j;
                    return colours(after, i, j, kPictureWidth, kPictureHeight).size() == 1;
                }
        return false;
    }
    std::vector<std::string> options;
};

TEST_F(CoveredWelcome, APictureThatArrivesUnderTheTransferNoticeShowsOnceTheNoticeHasGone) {
    Service service(dir, options);
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script = toTheWelcome() + "png loading.png\n" + click(kForm) + kSettle +
                               awaitTrace("AsubmitForm") + kSettle + "png asked.png\n" +
                               awaitTrace("loadchunk: tag") + kSettle + "png pictured.png\n" +
                               awaitTrace("Download complete") + awaitTrace("DispError") + kSettle +
                               "png complete.png\n" + click(kContinue) + awaitTrace("~DispError") +
                               kSettle + "png back.png\n" + "exit 0\n" + kStuck;
    ASSERT_EQ(run(script, env(service, {"VK_PC_LINE_PACED=1"})), 0) << errors;
    const std::string t = trace();
    ASSERT_LT(t.find("AsubmitForm"), t.find("loadchunk: tag")) << "the picture came first\n" << t;
    ASSERT_LT(t.find("loadchunk: tag"), t.find("Download complete")) << t;

    const testscript::Screenshot loading = shot("loading.png"), asked = shot("asked.png"),
                                 pictured = shot("pictured.png"), back = shot("back.png");
    EXPECT_TRUE(pageArea(pictured) == pageArea(asked)) << "the page drew under the notice";
    int x = 0, y = 0;
    EXPECT_TRUE(findPicture(loading, back, &x, &y))
        << "the picture stands on the page once the notice has gone";
}

TEST_F(CoveredWelcome, ADownloadRefusedWhileThePictureArrivesStaysOverThePage) {
    options.push_back("--file-before=http:///wide.img:../x");
    Service service(dir, options);
    ASSERT_NE(service.port(), 0) << service.log();
    const std::string script = toTheWelcome() + "png loading.png\n" + awaitTrace("Mdisperror[") +
                               awaitTrace("DispError") + kSettle + "png refused.png\n" +
                               awaitTrace("loadchunk: tag") + kSettle + "png pictured.png\n" +
                               click(kContinue) + awaitTrace("~DispError") + kSettle +
                               "png back.png\n" + "exit 0\n" + kStuck;
    ASSERT_EQ(run(script, env(service, {"VK_PC_LINE_PACED=1"})), 0) << errors;
    const std::string t = trace();
    ASSERT_NE(t.find("Download failed: "), std::string::npos) << t;
    ASSERT_LT(t.find("\nDispError\n"), t.find("loadchunk: tag")) << "the picture came first\n" << t;

    const testscript::Screenshot loading = shot("loading.png"), refused = shot("refused.png"),
                                 pictured = shot("pictured.png"), back = shot("back.png");
    EXPECT_TRUE(pageArea(pictured) == pageArea(refused)) << "the page drew over the refusal";
    EXPECT_GE(colours(refused, 137, 237, 397, 11).size(), 2u) << "the refusal's text";
    int x = 0, y = 0;
    EXPECT_TRUE(findPicture(loading, back, &x, &y))
        << "the picture stands on the page once the refusal has gone";
}

} // namespace
