#include "html/renderer.h"

#include "html/document.h"
#include "ui/DisplaySet.h"
#include "ui/Font.h"
#include "ui/ImageSet.h"

PageRenderer html_renderer = {};
Field* html_focus_field = nullptr;
TextBox* html_focus_textbox = nullptr;

namespace {
void take_look(const char* up_name, BitMap*& up, BitMap*& down) {
    ImageTriple* triple = imageSet ? imageSet->Find(up_name) : nullptr;
    up = triple ? triple->up : nullptr;
    down = triple ? triple->down : nullptr;
}

// A font that could not be made at all has no error text of its own to hand back.
const char* font_failure(Font* font, const char* missing) {
    if (!font) return missing;
    return font->ErrorText();
}
} // namespace

const char* init_page_renderer(Font* normal, Font* high, Font* hot) {
    PageRenderer& r = html_renderer;
    take_look("bsubupw", r.submit_up, r.submit_down);
    take_look("byellomw", r.radio_up, r.radio_down);
    take_look("y_s_upw", r.arrow_up_up, r.arrow_up_down);
    take_look("y_s_dow", r.arrow_down_up, r.arrow_down_down);
    r.normal = normal;
    r.high = high;
    r.hot = hot;
    r.text_cursor = displaySet ? displaySet->text_cursor : nullptr;
    // A second set-up (the tests make several) replaces the fonts of the first.
    if (r.big) free_font(r.big);
    if (r.link) free_font(r.link);
    r.big = r.link = nullptr;
    r.big = load_font("big", 255);
    if (const char* failed = font_failure(r.big, "Cannot load font big")) return failed;
    r.link = load_font("norm", 252);
    if (const char* failed = font_failure(r.link, "Cannot load font norm")) return failed;
    r.text_tag = html_tag_lookup("$T");
    if (!r.text_tag) return "No text tag\n";
    r.option_tag = html_tag_lookup("OPTION");
    if (!r.option_tag) return "No option tag\n";
    return nullptr;
}
