// Any bytes as a resource file: opening, looking names up and expanding every entry fail
// cleanly or give pictures whose header matches their size.
#include "ui/imgfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string path;
    if (path.empty()) {
        char dir[] = "/tmp/vk_fuzz_resfile_XXXXXX";
        // No chdir: libFuzzer reads seed and corpus paths relative to where it started.
        if (!mkdtemp(dir)) std::abort();
        path = std::string(dir) + "/fuzz.res";
    }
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
