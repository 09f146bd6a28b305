/*
 * Passes each call on to a Field or a TextBox, chosen by m_type, and evens out the places where
 * the two differ. The widget is held as void*, so the tag given at construction must match the
 * real object: the casts check nothing. With a tag that is neither 0 nor 1 no widget is touched;
 * Unexpected logs the call, and the result, where there is one, is 0 or the point (-1, -1).
 */
#include "ui/DataEntry.h"

#include "base/log.h"
#include "ui/Field.h"
#include "ui/TextBox.h"
#include "ui/keyboard.h"

namespace {
constexpr uint8_t kField = 0;
constexpr uint8_t kTextBox = 1;
} // namespace

void DataEntry::Unexpected(const char* operation) const {
    // The cast makes the stream print a number; a plain uint8_t would come out as a character.
    logStream << "DataEntry::" << operation << " - unexpected type " << int(m_type) << std::endl;
}

int DataEntry::Render() {
    if (m_type == kField) return static_cast<Field*>(m_widget)->Render();
    if (m_type == kTextBox) return static_cast<TextBox*>(m_widget)->Render();
    Unexpected("Render");
    return 0;
}

void DataEntry::HaltRender() {
    if (m_type == kField)
        static_cast<Field*>(m_widget)->HaltRender();
    else if (m_type == kTextBox)
        static_cast<TextBox*>(m_widget)->HaltRender();
    else
        Unexpected("HaltRender");
}

Point DataEntry::HitTest(Point display_point) {
    if (m_type == kField) return static_cast<Field*>(m_widget)->HitTest(display_point);
    if (m_type == kTextBox) return static_cast<TextBox*>(m_widget)->HitTest(display_point);
    Unexpected("HitTest");
    return Point(-1, -1);
}

int DataEntry::Focus(Point relative) {
    if (m_type == kField) return static_cast<Field*>(m_widget)->Focus(relative);
    if (m_type == kTextBox) return static_cast<TextBox*>(m_widget)->Focus(relative);
    Unexpected("Focus(point)");
    return 0;
}

// The two widgets count differently: 0 takes the focus from a Field but gives it to a TextBox,
// which loses it on -1.
void DataEntry::FocusOff() {
    if (m_type == kField)
        (void)static_cast<Field*>(m_widget)->Focus(0);
    else if (m_type == kTextBox)
        (void)static_cast<TextBox*>(m_widget)->Focus(-1);
    else
        Unexpected("FocusOff");
}

void DataEntry::FocusOn() {
    if (m_type == kField)
        (void)static_cast<Field*>(m_widget)->Focus(1);
    else if (m_type == kTextBox)
        (void)static_cast<TextBox*>(m_widget)->Focus(0);
    else
        Unexpected("FocusOn");
}

int DataEntry::NewChar(int key, int* used) {
    int dummy = 0;
    if (!used) used = &dummy;
    *used = 1;
    if (m_type == kField) {
        // Enter never reaches a one-line field: it is reported as unused with a result of 1,
        // leaving the caller to act on it.
        if (key == kKeyEnter) {
            *used = 0;
            return 1;
        }
        return static_cast<Field*>(m_widget)->NewChar(key);
    }
    if (m_type == kTextBox) return static_cast<TextBox*>(m_widget)->NewChar(key, used, 0);
    Unexpected("NewChar");
    return 0;
}
