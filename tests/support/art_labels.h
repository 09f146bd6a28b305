// What the art generator drew on the screen pictures, from its record build/art/labels.txt:
// each title bar (T), label beside a widget or key of a column (L) and heading (H), with the
// widget's screen rectangle and the text's screen box.
#pragma once
#include "ui/Rect.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace arttest {

struct Drawn {
    std::string picture;
    char kind;
    Rect widget, box;
    std::string text;
};

inline std::vector<Drawn> drawnLabels() {
    std::vector<Drawn> out;
    std::ifstream in(VK_BINARY_DIR "/art/labels.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Drawn d;
        int v[8];
        s >> d.picture >> d.kind;
        for (int& n : v) s >> n;
        std::getline(s >> std::ws, d.text);
        d.widget = Rect(v[0], v[1], v[2], v[3]);
        d.box = Rect(v[4], v[5], v[6], v[7]);
        out.push_back(d);
    }
    return out;
}

// The label with this text on the picture; none when it is not drawn there.
inline const Drawn* drawnLabel(const std::vector<Drawn>& drawn, const std::string& picture,
                               const std::string& text) {
    for (const Drawn& d : drawn)
        if (d.picture == picture && d.text == text) return &d;
    return nullptr;
}

} // namespace arttest
