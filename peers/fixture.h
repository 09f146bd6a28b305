// The test service's fixture texts: a line a row, '#' starts a comment, blank lines skipped.
// The players and the tables share the reading; each parses its own rows.
#pragma once
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

inline std::string fixtureTrim(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// A value as a fixture writes bytes that a line cannot hold: \r, \n, \t, \\ and \xHH; any
// other backslash stands for itself.
inline std::string fixtureUnescape(const std::string& s) {
    const auto hex = [](char h) {
        return h >= '0' && h <= '9'   ? h - '0'
               : h >= 'a' && h <= 'f' ? h - 'a' + 10
               : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                      : -1;
    };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = i + 1 < s.size() && s[i] == '\\' ? s[i + 1] : 0;
        if (c == 'r' || c == 'n' || c == 't' || c == '\\') {
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : '\\';
            ++i;
        } else if (c == 'x' && i + 3 < s.size() && hex(s[i + 2]) >= 0 && hex(s[i + 3]) >= 0) {
            out += char(hex(s[i + 2]) * 16 + hex(s[i + 3]));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The whole file into *text: 0, or -1 with *error saying so.
inline int readFixtureFile(const std::string& path, std::string* text, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return -1;
    }
    std::ostringstream all;
    all << in.rdbuf();
    *text = all.str();
    return 0;
}

// Calls row(line, number) for each row, comment cut and spaces trimmed; stops at the first
// row that does not give 0 and returns what it gave.
inline int forEachFixtureRow(const std::string& text,
                             const std::function<int(const std::string&, int)>& row) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        line = fixtureTrim(line);
        if (line.empty()) continue;
        if (int rc = row(line, number); rc != 0) return rc;
    }
    return 0;
}
