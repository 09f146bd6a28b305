// The renderer's process-wide resources, fixed once before the first screen: the page fonts,
// the form fields' text cursor, the form control images, the two tag rows the builder and the
// select control need, and the one keyboard focus of the forms.
#pragma once

class BitMap;
class Field;
class Font;
class TextBox;
struct TagDef;

struct PageRenderer {
    Font* normal;
    Font* high;
    Font* hot;
    Font* big;  // headings 1 and 2
    Font* link; // anchors with an address
    BitMap* text_cursor;
    BitMap* submit_up;
    BitMap* submit_down;
    BitMap* radio_up;
    BitMap* radio_down;
    BitMap* arrow_up_up;
    BitMap* arrow_up_down;
    BitMap* arrow_down_up;
    BitMap* arrow_down_down;
    const TagDef* text_tag;
    const TagDef* option_tag;
};
extern PageRenderer html_renderer;

// The focused form field and text area; at most one is set, and neither outlives its page.
extern Field* html_focus_field;
extern TextBox* html_focus_textbox;

// Takes the fonts and the text cursor of the display set and the control images of the image
// set, loads the big and the link fonts and finds the two tag rows. None on success, else the
// error text; the program then ends before its main loop.
const char* init_page_renderer(Font* normal, Font* high, Font* hot);
