// The one way screens make widgets: each loader allocates and builds one widget and treats any
// failure as fatal (log line, then Error::fatal asking for an immediate exit), so a screen's
// constructor never tests what it builds.
#pragma once
#include "ui/Point.h"
#include "ui/Rect.h"

class BitMap;
class Button;
class Field;
class Font;
class Frame;
class Ground;
class ImageTriple;
class ListBox;
class Overlay;
class ScrollBox;
class Slider;
class TextBox;

BitMap* new_BitMap(const char* name);
Ground* new_Ground(Frame* frame, BitMap* bitmap, Point at);
Overlay* new_Overlay(Frame* frame, BitMap* bitmap, Point at);
Button* new_Button(const char* name, Frame* frame, Rect rect, ImageTriple* triple);
Field* new_Field(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor,
                 int centred = 0);
TextBox* new_TextBox(const char* name, Frame* frame, Rect rect, Font* font, BitMap* cursor);
ListBox* new_ListBox(const char* name, Frame* frame, Rect rect, Font* font, Font* selected);
ScrollBox* new_ScrollBox(const char* name, Frame* frame, Rect rect, Font* normal, Font* selected,
                         Font* hot, int selectable);
Slider* new_Slider(const char* name, Frame* frame, BitMap* thumb, Point origin, int width,
                   int step);

// The loaders' failure: the log line and the name, then the fatal text and the name through
// Error::fatal; does not return. A null name adds nothing.
[[noreturn]] void loader_failed(const char* logLine, const char* fatalText, const char* name);
