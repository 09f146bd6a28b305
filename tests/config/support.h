// Shared by the configuration tests: catching the readers' diagnostics, showing an INI image
// as one text, and a scratch directory that goes away with the test.
#pragma once
#include "config/IniFile.h"
#include "config/fileops.h"
#include "config/parse.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Collects everything the readers write while it lives.
class Diagnostics {
  public:
    Diagnostics() {
        m_stream = open_memstream(&m_buffer, &m_size);
        setDiagnosticStream(m_stream);
    }
    ~Diagnostics() {
        setDiagnosticStream(nullptr);
        fclose(m_stream);
        free(m_buffer);
    }
    std::string text() {
        fflush(m_stream);
        return std::string(m_buffer, m_size);
    }

  private:
    FILE* m_stream = nullptr;
    char* m_buffer = nullptr;
    size_t m_size = 0;
};

// "[name]" per section, then " key=<v0><v1>" per key: a blank inside a name or value shows,
// and a key with no values at all is told from one with one empty value.
inline std::string dump(const IniFile& ini) {
    std::string out;
    for (int s = 0; s < ini.sectionCount(); ++s) {
        const IniSection* section = ini.section(s);
        out += "[" + std::string(section->name.c_str()) + "]";
        for (int k = 0; k < section->keys.count(); ++k) {
            const IniKey* key = section->keys.at(k);
            out += " " + std::string(key->name.c_str()) + "=";
            for (int v = 0; v < key->values.count(); ++v) {
                out += "<" + std::string(key->values.at(v)->c_str()) + ">";
            }
        }
        out += "\n";
    }
    return out;
}

class ScratchDir {
  public:
    ScratchDir() {
        char pattern[] = "/tmp/vk-config-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    std::string path(const std::string& name) const { return m_path + "/" + name; }
    const std::string& root() const { return m_path; }

    void put(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string get(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
    // The names in the directory, sorted, separated by blanks.
    std::string listing() const {
        std::string out;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_path)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }

  private:
    std::string m_path;
};

// A settings file in the writer's own form, exactly size bytes long: text, then a section
// of filler keys, the last of which takes up what is left. Rewritten unchanged, it is written
// back byte for byte, so a test can bring a file to the read bound and then one byte past it.
inline std::string iniOfSize(const std::string& text, size_t size) {
    std::string out = text + "[filler]\n";
    // Appended in place, without new strings a line: under the sanitizers the 8 MB of a file
    // at the bound, a line at a time, cost a sixth of a test that reads it.
    out.reserve(std::max(size, out.size()));
    constexpr size_t frame = 11; // "  k000000=" and the newline
    int number = 0;
    auto line = [&](size_t valueLength) {
        char key[16];
        std::snprintf(key, sizeof key, "  k%06d=", number++);
        out.append(key).append(valueLength, 'v').push_back('\n');
    };
    while (size >= out.size() + frame && size - out.size() > frame + 100)
        line(std::min<size_t>(90, size - out.size() - 2 * frame));
    if (size >= out.size() + frame) line(size - out.size() - frame);
    return out;
}

// Puts the real file calls back when a test that swapped some of them ends.
struct FileOpsRestore {
    ~FileOpsRestore() { fileOps = fileOpsDefault; }
};

// File calls that fail the way a full or forbidden disk does, for swapping into fileOps.
inline FILE* failOpen(const char*, const char*, unsigned) {
    errno = EACCES;
    return nullptr;
}
inline int failClose(FILE* file) {
    fileOpsDefault.close(file);
    errno = ENOSPC;
    return EOF;
}
