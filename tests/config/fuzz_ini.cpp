// Any bytes as an INI file: the reader must not crash, and what it made of them must write
// out as text that reads back as the very same image.
#include "config/IniFile.h"
#include "config/TextStream.h"
#include "config/parse.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
// Sections, keys and values; a key with no values writes as "name=" and reads back with one
// empty value, so the two are shown alike.
std::string shape(const IniFile& ini) {
    std::string out;
    for (int s = 0; s < ini.sectionCount(); ++s) {
        const IniSection* section = ini.section(s);
        out += "[" + std::string(section->name.c_str()) + "]\n";
        for (int k = 0; k < section->keys.count(); ++k) {
            const IniKey* key = section->keys.at(k);
            out += std::string(key->name.c_str()) + "=";
            if (key->values.count() == 0) out += "<>";
            for (int v = 0; v < key->values.count(); ++v) {
                out += "<" + std::string(key->values.at(v)->c_str()) + ">";
            }
            out += "\n";
        }
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* sink = [] {
        FILE* f = fopen("/dev/null", "w");
        setDiagnosticStream(f);
        return f;
    }();
    (void)sink;

    IniFile ini("fuzz.ini");
    TextStream stream(reinterpret_cast<const char*>(data), size);
    ini.parse(&stream);
    if (ini.checkWritable() != 0) abort(); // the reader made something the writer refuses

    std::string text = ini.text();
    IniFile again("again.ini");
    TextStream back(text.data(), text.size());
    again.parse(&back);
    if (shape(again) != shape(ini)) abort();
    if (again.text() != text) abort();

    // Lookups and the cursor over whatever came out.
    String value;
    for (int s = 0; s < ini.sectionCount() && s < 4; ++s) {
        const IniSection* section = ini.section(s);
        if (ini.findSection(section->name.c_str()) != 0) abort();
        String name;
        while (ini.nextKey(name) == 0) {
            long number;
            (void)ini.getLong(section->name.c_str(), name.c_str(), number);
            (void)ini.keyValue(0, value);
        }
    }
    return 0;
}
