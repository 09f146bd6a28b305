// DispError: the dialog that shows a text until the player presses Continue. The kind picks
// its picture: 0 a notice, 1 a refusal or failed check, 2 an unexpected failure. A text wider
// than the dialog is broken at its blanks onto as many lines as it needs, each centred, the
// last one just above Continue. An error answer that arrives on "A" while it is up opens a
// second one on top of it.
#pragma once
#include "base/String.h"
#include "screens/Screen.h"

#include <string>
#include <vector>

class BitMap;
class Field;
class Font;
class Overlay;

// The lines that text takes in the given width of font, broken at blanks (a word wider than
// the width alone is broken where it reaches the edge). Runs of blanks at a break go; an empty
// text is one empty line.
std::vector<std::string> wrapText(const char* text, const Font& font, int width);

class DispError : public Screen {
  public:
    DispError(const char* text, Address owner, int kind);
    ~DispError() override;

    void service(Message* message) override;
    void stop();

    // The picture of a kind; a kind outside 0 to 2 is shown as a system error.
    static const char* pictureOf(int kind);
    // The most lines the dialog has room for.
    static int maxLines();

    const DispError* second() const { return m_second; }
    // The text as shown, its lines joined by blanks.
    std::string text() const;
    const std::vector<Field*>& lines() const { return m_lines; }

  private:
    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Button* m_continue = nullptr;
    std::vector<Field*> m_lines; // top first
    DispError* m_second = nullptr;
};
