/*
 * Builds widgets and funnels every outcome through one test. Each new_ function hands its fresh
 * pointer to checked, which returns it unchanged or calls loader_failed. As loader_failed never
 * returns, a pointer that reaches the caller is non-null and had no ErrorText at that moment.
 * Nothing here deletes or keeps the widget.
 */
#include "ui/loaders.h"

#include "base/Error.h"
#include "base/log.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Field.h"
#include "ui/ImageSet.h"
#include "ui/ListBox.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void loader_failed(const char* logLine, const char* fatalText, const char* name) {
    // std::endl flushes, so the line is written out before the program ends.
    logStream << logLine << (name ? name : "") << std::endl;
    std::string text = std::string(fatalText) + (name ? name : "");
    if (errorObject) errorObject->fatal(text.c_str(), 1);
    // No Error object yet: nothing to close, but the player still learns why.
    std::fprintf(stderr, "%s\n", text.c_str());
    // Also reached should fatal return, so [[noreturn]] holds on both paths.
    std::exit(1);
}

namespace {
// A widget that was not allocated, or that reports a failure, ends the program.
template <class T>
T* checked(T* widget, const char* logLine, const char* fatalText, const char* name) {
    // Null is tested first because ErrorText is called through the pointer; new_Button can pass
    // null.
    if (!widget || widget->ErrorText()) loader_failed(logLine, fatalText, name);
    return widget;
}
} // namespace

BitMap* new_BitMap(const char* name) {
    return checked(new BitMap(name), "new_BitMap failed: ", "Cannot load BitMap: ", name);
}

Ground* new_Ground(Frame* frame, BitMap* bitmap, Point at) {
    // The background has no name to report, so the texts stand alone without a trailing colon.
    return checked(new Ground(frame, bitmap, at), "new_Ground failed", "Cannot load Background",
                   nullptr);
}

Overlay* new_Overlay(Frame* frame, BitMap* bitmap, Point at) {
    return checked(new Overlay(frame, bitmap, at), "new_Overlay failed", "Cannot load Overlay",
                   nullptr);
}

Button* new_Button(const char* name, Frame* frame, Rect rect, ImageTriple* triple) {
    // A null triple leaves button null instead of being dereferenced, and checked then ends the
    // program with "Cannot load Button: " and the name.
    Button* button =
        triple ? new Button(name, frame, rect, triple->down, triple->grey, triple->up) : nullptr;
    return checked(button, "new_Button failed: ", "Cannot load Button: ", name);
}

Field* new_Field(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor,
                 int centred) {
    return checked(new Field(name, frame, rect, font, cursor, centred, 0),
                   "new_Field failed: ", "Cannot load Field: ", name);
}

TextBox* new_TextBox(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor) {
    return checked(new TextBox(name, frame, rect, font, cursor, 0),
                   "new_TextBox failed: ", "Cannot load Field: ", name);
}

ListBox* new_ListBox(const char* name, Frame* frame, Rect rect, Font* font, Font* selected) {
    return checked(new ListBox(name, frame, rect, font, selected, 0),
                   "new_ListBox failed: ", "Cannot load ListBox: ", name);
}

ScrollBox* new_ScrollBox(const char* name, Frame* frame, Rect rect, Font* normal, Font* selected,
                         Font* hot, int selectable) {
    return checked(new ScrollBox(name, frame, rect, normal, selected, hot, selectable, 0),
                   "new_ScrollBox failed: ", "Cannot load ScrollBox: ", name);
}

Slider* new_Slider(const char* name, Frame* frame, BitMap* thumb, Point origin, int width,
                   int step) {
    // The name is not handed to the Slider; it only completes the failure messages.
    return checked(new Slider(frame, thumb, origin, width, step),
                   "new_Slider failed: ", "Cannot load Slider: ", name);
}
