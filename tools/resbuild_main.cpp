// resbuild MANIFEST OUT_DIR [RES_NAME]: builds the image resource file (vornakel.res unless
// named), palettes and image files that the manifest lists.
#include "tools/resbuild.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: resbuild MANIFEST OUT_DIR [RES_NAME]\n");
        return 2;
    }
    std::string error;
    if (resbuild(argv[1], argv[2], argc == 4 ? argv[3] : "vornakel.res", &error) != 0) {
        std::fprintf(stderr, "resbuild: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
