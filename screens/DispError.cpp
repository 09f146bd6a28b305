#include "screens/DispError.h"

#include "base/log.h"
#include "message/Messages.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"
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
// The white the pictures leave between a line and the frame of the box around it.
constexpr int kClear = 2;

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

DispError::DispError(const char* text, Address owner, int kind)
    : Dialog("DispError", owner, true, pictureOf(kind), kErrorAt) {
    DisplaySet& d = *displaySet;
    m_continue.reset(new_Button("bcontup", d.full_frame, kContinue,
                                screenLook("bcontup", "bcontdo", "bcontbl")));
    (void)buttons.append(m_continue.get());
    onPress(m_continue.get(), kind::Mdisperror_continue);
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
        m_lines.emplace_back(
            new_Field("errorf", d.full_frame, at, d.normal_font, d.text_cursor, 1));
        (void)labels.append(m_lines.back().get());
        (void)m_lines.back()->SetText(wrapped[size_t(i)].c_str());
    }
    finishBare();
}

void DispError::Render() {
    // The picture's box holds one line; a longer text gets the same box, grown up over its
    // lines, before they are drawn in it.
    if (m_lines.size() > 1) {
        const Rect top = m_lines.front()->GetRect(), bottom = m_lines.back()->GetRect();
        const Rect inside(top.x - kClear, top.y - kClear, top.width + 2 * kClear,
                          bottom.y + bottom.height - top.y + 2 * kClear);
        Frame& frame = *displaySet->full_frame;
        (void)frame.Fill(inside, 1);
        (void)frame.DrawRect(Rect(inside.x - 1, inside.y - 1, inside.width + 2, inside.height + 2),
                             0);
    }
    Dialog::Render();
}

std::string DispError::text() const {
    std::string out;
    for (const auto& line : m_lines) {
        if (!out.empty()) out += ' ';
        out += line->GetText();
    }
    return out;
}

DispError::~DispError() {
    traceGone();
}

void openError(std::unique_ptr<DispError>& slot, const char* text, Address owner) {
    slot.reset();
    slot = std::make_unique<DispError>(text, owner, 1);
}

bool DispError::handle(Message* message) {
    switch (message->kind()) {
    case kind::Merror:
        // One dialog on top at a time: a newer error replaces the one still up.
        openError(m_second, static_cast<Merror*>(message)->text.c_str(), self());
        return true;
    case kind::Mdisperror_continue:
        // The second dialog's: this one's own Continue goes to the owner.
        m_second.reset();
        return true;
    default:
        return false;
    }
}
