// Feeds arbitrary addresses to the test service's content lookup. Whatever it serves must be
// a plain file inside the content folder, never the file kept beside the folder, and every
// page must end with the chunk of no data.
#include "peers/ServiceContent.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}

struct Folder {
    fs::path base, root;
    std::string secret;
    Folder() {
        base = fs::temp_directory_path() / ("vk-fuzz-content-" + std::to_string(getpid()));
        fs::remove_all(base);
        fs::create_directories(base / "pages" / "sub");
        std::ofstream(base / "secret.txt") << "kept out";
        std::ofstream(base / "pages" / "page.htm") << "<p>in</p>";
        std::ofstream(base / "pages" / "sub" / "pic.img") << "img";
        fs::create_symlink(base / "secret.txt", base / "pages" / "out.htm");
        fs::create_directory_symlink(base, base / "pages" / "up");
        root = fs::canonical(base / "pages");
        secret = fs::canonical(base / "secret.txt").string();
    }
    ~Folder() { fs::remove_all(base); }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    static ServiceContent content(folder.root.string());
    std::string address(reinterpret_cast<const char*>(data), size);
    std::string path = content.pathOf(address);
    if (!path.empty()) {
        std::string top = folder.root.string() + "/";
        check(path.compare(0, top.size(), top) == 0);
        check(path != folder.secret);
        check(fs::is_regular_file(path));
    }
    auto chunks = content.chunks(address, 1);
    check(!chunks.empty() && chunks.back().length == 0);
    if (content.refusals().size() > 1000) content = ServiceContent(folder.root.string());
    return 0;
}
