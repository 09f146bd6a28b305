// Any text given as a script is either loaded or refused with a line number; it never crashes
// the layer. Only loading is fuzzed: a loaded script's steps write files.
#include "platform/script.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    (void)pc_script_load_text(text.c_str());
    return 0;
}
