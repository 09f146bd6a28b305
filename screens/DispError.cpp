#include "screens/DispError.h"

#include "base/log.h"
#include "message/Messages.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

namespace {
const char* const kPictures[] = {"generror", "apperror", "syserror"};
constexpr Point kErrorAt(110, 180);
constexpr Rect kContinue(285, 258, 99, 22);
// Where the text may stand: lines of the field's height, one font line apart, the last one
// on the bottom of this rectangle just above Continue, under the picture's title bar.
constexpr Rect kText(137, 211, 397, 37);
constexpr int16_t kLineHeight = 11;

int linePitch() {
    return displaySet->normal_font->MaxSize().y;
}
} // namespace

std::vector<std::string> wrapText(const char* text, const Font& font, int width) {
    std::vector<std::string> lines;
    std::string line;
    auto fits = [&](const std::string& s) { return font.Width(s.c_str()) <= width; };
    const char* p = text ? text : "";
    while (*p) {
        while (*p == ' ') ++p;
        if (!*p) break;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        std::string word(p, size_t(end - p));
        p = end;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        line.clear();
        // A word too wide for a line of its own goes on where the edge cuts it.
        while (!word.empty() && !fits(word)) {
            size_t n = 1;
            while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
            lines.push_back(word.substr(0, n));
            word.erase(0, n);
        }
        line = word;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

const char* DispError::pictureOf(int kind) {
    // Callers send only 0 to 2; anything else is a fault somewhere, so it shows as one.
    return kind >= 0 && kind <= 2 ? kPictures[kind] : kPictures[2];
}

int DispError::maxLines() {
    return (kText.height - kLineHeight) / linePitch() + 1;
}

DispError::DispError(const char* text, Address owner, int kind) : Screen("DispError", owner, true) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap(pictureOf(kind));
    m_overlay = new_Overlay(d.full_frame, m_picture, kErrorAt);
    m_continue =
        new_Button("bcontup", d.full_frame, kContinue, screenLook("bcontup", "bcontdo", "bcontbl"));
    (void)buttons.append(m_continue);
    std::vector<std::string> wrapped = wrapText(text, *d.normal_font, kText.width);
    const size_t most = size_t(maxLines());
    if (wrapped.size() > most) {
        // Longer than any text the screens send: what has no room ends the last line.
        std::string rest = wrapped[most - 1];
        for (size_t i = most; i < wrapped.size(); ++i) rest += " " + wrapped[i];
        wrapped.resize(most);
        while (!rest.empty() && d.normal_font->Width((rest + "...").c_str()) > kText.width)
            rest.pop_back();
        wrapped.back() = rest + "...";
    }
    const int bottom = kText.y + kText.height - kLineHeight;
    const int count = int(wrapped.size());
    for (int i = 0; i < count; ++i) {
        const Rect at(kText.x, int16_t(bottom - (count - 1 - i) * linePitch()), kText.width,
                      kLineHeight);
        Field* line = new_Field("errorf", d.full_frame, at, d.normal_font, d.text_cursor, 1);
        (void)labels.append(line);
        (void)line->SetText(wrapped[size_t(i)].c_str());
        m_lines.push_back(line);
    }
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

std::string DispError::text() const {
    std::string out;
    for (const Field* line : m_lines) {
        if (!out.empty()) out += ' ';
        out += line->GetText();
    }
    return out;
}

DispError::~DispError() {
    logStream << "~DispError" << std::endl;
    (void)m_overlay->Show(0);
    delete m_overlay;
    delete m_picture;
    delete m_continue;
    for (Field* line : m_lines) delete line;
    delete m_second;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void DispError::stop() {
    closeChannels("DispError::stop()");
}

void DispError::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        (void)m_overlay->Show(1);
        Render();
        break;
    case kind::Mmouse_lup:
        if (m_continue->GetState() == 1) {
            Mdisperror_continue done;
            sendOwner(done);
        }
        Panel::service(message);
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mkey:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
        Panel::service(message);
        break;
    case kind::Merror:
        // One dialog on top at a time: a newer error replaces the one still up.
        delete m_second;
        m_second = new DispError(static_cast<Merror*>(message)->text.c_str(), self(), 1);
        break;
    case kind::Mdisperror_continue:
        delete m_second;
        m_second = nullptr;
        break;
    default:
        forward(message);
        break;
    }
}
