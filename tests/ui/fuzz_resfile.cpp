// Any bytes as a resource file: opening, looking names up and expanding every entry fail
// cleanly or give pictures whose header matches their size.
#include "ui/imgfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string g_dir, g_path;

// The folder goes with the run: libFuzzer ends with exit(), which runs this.
void removeFolder() {
    if (!g_path.empty()) (void)std::remove(g_path.c_str());
    if (!g_dir.empty()) (void)rmdir(g_dir.c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vk_fuzz_resfile_XXXXXX";
        // No chdir: libFuzzer reads seed and corpus paths relative to where it started.
        if (!mkdtemp(pattern.data())) std::abort();
        g_dir = pattern;
        g_path = g_dir + "/fuzz.res";
        std::atexit(removeFolder);
    }
    const std::string& path = g_path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    img_reset();
    (void)img_open(path.c_str());
    // Every name twice, so preloaded-once entries are also read back from the file.
    for (int round = 0; round < 2; ++round) {
        for (const ImageEntry* e = img_directory(); e; e = e->next) {
            int32_t expanded = 0, stored = 0;
            int16_t w = 0, h = 0;
            Image* image = img_get(e->name, &expanded, &stored, &w, &h);
            if (image && (image_bits(image) != 8 || int32_t(w) * h + 6 != expanded)) std::abort();
            img_free(image);
        }
    }
    img_reset();
    return 0;
}
