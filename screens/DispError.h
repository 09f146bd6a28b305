// DispError: the dialog that shows a text until the player presses Continue. The kind picks
// its picture: 0 a notice, 1 a refusal or failed check, 2 an unexpected failure. A text wider
// than the dialog is broken at its blanks onto as many lines as it needs, each centred, the
// last one just above Continue, and the picture's box grows up over them. An error answer that
// arrives on "A" while it is up opens a second one on top of it.
#pragma once
#include "base/String.h"
#include "screens/Dialog.h"

#include <memory>
#include <string>
#include <vector>

class Field;
class Font;

// The lines that text takes in the given width of font, broken at blanks (a word wider than
// the width alone is broken where it reaches the edge). Runs of blanks at a break go; an empty
// text is one empty line.
std::vector<std::string> wrapText(const char* text, const Font& font, int width);

class DispError : public Dialog {
  public:
    DispError(const char* text, Address owner, int kind);
    ~DispError() override;

    // The picture of a kind; a kind outside 0 to 2 is shown as a system error.
    static const char* pictureOf(int kind);
    // The most lines the dialog has room for.
    static int maxLines();

    const DispError* second() const { return m_second.get(); }
    // The text as shown, its lines joined by blanks.
    std::string text() const;
    const std::vector<std::unique_ptr<Field>>& lines() const { return m_lines; }

    void Render() override;

  private:
    bool handle(Message* message) override;

    // Declared in the reverse of the order they go: the lines, Continue, then a second dialog.
    std::unique_ptr<DispError> m_second;
    std::unique_ptr<Button> m_continue;
    std::vector<std::unique_ptr<Field>> m_lines; // top first
};

// One error dialog in slot at a time: the one there goes before the one showing text is built,
// owned by owner, as a refusal.
void openError(std::unique_ptr<DispError>& slot, const char* text, Address owner);
