// Forms, in four parts: layout of the controls; their drawing; their hit operations; the
// form text and its submission.
#include "html/forms.h"

#include "html/Html.h"
#include "html/StringBuffer.h"
#include "html/arena.h"
#include "html/document.h"
#include "html/html_log.h"
#include "html/layout.h"
#include "html/ops.h"
#include "html/renderer.h"
#include "service/api.h"
#include "service/api_requests.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <strings.h>

namespace {

// Sizes a page asks for, held to what a page can show.
constexpr int32_t kMaxFieldChars = 255;
constexpr int32_t kMaxRows = 100;
constexpr int32_t kMaxCols = 255;

// A null object or one without a type matches nothing, so callers may pass an element's object
// unchecked. The comparison ignores case: a page's "TEXT" matches "text".
bool type_is(const Obj* o, const char* type) {
    return o && o->type && strcasecmp(o->type, type) == 0;
}

int hit_submit(Display*, Patch* patch, int kind, Point screen, Button** held);
int hit_input(Display*, Patch* patch, int kind, Point screen, Button** held);
int hit_select(Display*, Patch* patch, int kind, Point screen, Button** held);
int hit_textarea(Display*, Patch* patch, int kind, Point screen, Button** held);

// Gives null when no patch could be made, so callers check before placing a control. They read
// p->x and the stripe's top after this call, and any line break has to come before it.
Patch* control_patch(Page* page, Element* e, int32_t width, int32_t height, HitOperation hit) {
    Patch* p = NewPatch(page, e, width, height);
    if (p) p->hit = hit;
    return p;
}

// The patch is 4 larger than the picture each way and the button sits 2 in from its left and top:
// a 20 by 20 picture asks for a 24 by 24 patch. Patch and object both point at the one Button, the
// patch for drawing and hits, the object for radios_off and the form text.
void button_patch(Page* page, Element* e, const char* name, BitMap* up, BitMap* down,
                  HitOperation hit) {
    if (!up || !down) return;
    ::Size size = up->Size();
    // Breaks the line before the patch is made when the picture would pass the line's width: with
    // width 600 and 590 used, a picture 20 wide needs 610 and starts a new line. The 64-bit sum
    // cannot overflow.
    if (page->state.stripe && page->state.width < int64_t(page->state.stripe->used) + size.x)
        html_new_line(page, 0);
    Patch* p = control_patch(page, e, size.x + 4, size.y + 4, hit);
    if (!p) return;
    auto* b =
        new Button(name ? name : "", page->frame,
                   Rect(p->x + 2, page->state.stripe->top + 2, size.x, size.y), down, nullptr, up);
    if (!b) return;
    p->object = b;
    e->object->widget = b;
}

// The texts of the element's text children, in order.
template <class Each> void text_children(const Element* e, Each each) {
    // Direct children only: a text run nested inside a further element is not visited.
    for (const Element* c = e->first_child; c; c = c->next)
        if (c->text) each(c);
}

} // namespace

// The type picks the control. An input with no type, or one not named here, gets neither patch nor
// widget, and walk then writes no field for it.
void lay_input(Element* e) {
    Page* page = e->page;
    Obj* o = e->object;
    if (!o || !o->type) return;
    const PageRenderer& r = html_renderer;
    if (type_is(o, "submit")) {
        button_patch(page, e, o->name, r.submit_up, r.submit_down, hit_submit);
    } else if (type_is(o, "text")) {
        Font* font = r.normal;
        // A size of 0 or less means 20 characters; a size of 1000 is held to 255.
        int32_t chars = o->size > 0 ? clamp(o->size, 1, kMaxFieldChars) : 20;
        int32_t width = chars * font->Width("X");
        if (page->state.stripe && page->state.width < int64_t(page->state.stripe->used) + width)
            html_new_line(page, 0);
        int32_t height = font->MaxSize().y + 4;
        Patch* p = control_patch(page, e, width + 4, height, hit_input);
        if (!p) return;
        auto* f = new Field(o->name ? o->name : "", page->frame,
                            Rect(p->x + 2, page->state.stripe->top, p->width - 6, p->height), font,
                            r.text_cursor, 0, 1);
        if (!f) return;
        p->object = f;
        o->widget = f;
    } else if (type_is(o, "radio") || type_is(o, "checkbox")) {
        // Radio buttons and check boxes share their pictures and hit operation; hit_input tells
        // them apart by type.
        button_patch(page, e, o->name, r.radio_up, r.radio_down, hit_input);
    }
}

// One patch carries three controls: the list in object, the up arrow in second and the down arrow
// in third. draw_select and hit_select cast by those slots, so the three functions must change
// together. A select without a name gets no patch.
void lay_select(Element* e) {
    Page* page = e->page;
    Obj* o = e->object;
    const PageRenderer& r = html_renderer;
    if (!o || !o->name || !r.radio_up || !r.radio_down || !r.arrow_up_up || !r.arrow_down_up)
        return;
    // At least four rows show whatever the page asks: a size of 0 or 2 gives 4, 10 stays 10, and
    // 500 gives 100.
    int32_t rows = clamp(o->size, 4, kMaxRows);
    int32_t text_width = 0;
    text_children(e, [&](const Element* c) {
        int32_t w = r.normal->Width(c->text->text);
        if (w > text_width) text_width = w;
    });
    // The widest text sets the list's width, and text can be of any length, so it is capped before
    // the patch width is summed from it.
    text_width = clamp(text_width, 0, kMaxImageSide);
    int32_t a = r.radio_up->Size().x;
    int32_t h = r.normal->MaxSize().y;
    Patch* p = control_patch(page, e, text_width + a + 10, h * rows + 4, hit_select);
    if (!p) return;
    int32_t top = page->state.stripe->top;
    auto* list = new ScrollBox(o->name, page->frame,
                               Rect(p->x + a + 6, top + 2, p->width - a - 4, p->height - 4),
                               r.normal, r.link, nullptr, 1, 1);
    ::Size up_size = r.radio_up->Size();
    ::Size down_size = r.radio_down->Size();
    auto* up = new Button("up", page->frame, Rect(p->x, top + 2, up_size.x, up_size.y),
                          r.arrow_up_down, r.arrow_up_down, r.arrow_up_up);
    auto* down = new Button("dn", page->frame,
                            Rect(p->x, top + p->height - down_size.y - 2, down_size.x, down_size.y),
                            r.arrow_down_down, r.arrow_down_down, r.arrow_down_up);
    if (!list || !up || !down) return;
    int line = 0, select = -1;
    bool marked = false;
    for (const Element* c = e->first_child; c; c = c->next) {
        if (c->object && c->object->kind == kObjOption) marked = c->object->selected;
        if (!c->text) continue;
        (void)list->AddField(c->text->text);
        // The first selected option wins; later ones are ignored.
        if (marked && select < 0) select = line;
        // The flag is used up by one text, so a second run after the same option is not taken as
        // selected.
        marked = false;
        ++line;
    }
    if (select >= 0) (void)list->SetState(select);
    // The slots are filled only once all three controls exist; drawing and hits do nothing if one
    // is missing.
    p->object = list;
    p->second = up;
    p->third = down;
    o->widget = list;
}

// Measured in the font current at this point of the layout, not the renderer's normal font that
// the other controls use. Without a name or a font nothing is laid out.
void lay_textarea(Element* e) {
    Page* page = e->page;
    Obj* o = e->object;
    Font* font = page->state.font;
    if (!o || !o->name || !font) return;
    ::Size glyph = font->MaxSize();
    // Both counts are at least 1, so the patch has a size even when the page gives 0. Glyphs of 8
    // by 16 with 40 columns and 5 rows make it 320 by 80.
    int32_t cols = clamp(o->cols, 1, kMaxCols), rows = clamp(o->rows, 1, kMaxRows);
    Patch* p = control_patch(page, e, glyph.x * cols, glyph.y * rows, hit_textarea);
    if (!p) return;
    auto* box = new TextBox("textbox", page->frame,
                            Rect(p->x, page->state.stripe->top, p->width, p->height), font,
                            html_renderer.text_cursor, 1);
    if (!box) return;
    // The form sends each line as its own part: the lines stay as the page and the player
    // made them.
    box->SetWrap(TextBox::Wrap::No);
    // Each text child becomes one line of the box, numbered from 0.
    int line = 0;
    text_children(e, [&](const Element* c) { (void)box->SetField(line++, c->text->text); });
    p->object = box;
    o->widget = box;
}

// ---- Drawing ----

void draw_input(Page*, Stripe*, Patch* patch) {
    const Obj* o = patch->element->object;
    if (!patch->object) return;
    // The patch's object is untyped, so the type decides the cast; it must name the same class
    // that lay_input made for that type.
    if (type_is(o, "text"))
        (void)static_cast<Field*>(patch->object)->Render();
    else if (type_is(o, "radio") || type_is(o, "checkbox") || type_is(o, "submit"))
        (void)static_cast<Button*>(patch->object)->Render();
}

namespace {
// State 2 marks an arrow with nowhere to go, and hit_select passes over it. With 10 lines and 4
// visible, top 0 puts up in state 2; top 6 puts down in state 2, since 6 + 4 is not below 10.
void arrow_states(ScrollBox* list, Button* up, Button* down) {
    (void)up->SetState(list->Top() > 0 ? 0 : 2);
    (void)down->SetState(list->Top() + list->Visible() < list->GetCount() ? 0 : 2);
}
} // namespace

void draw_select(Page*, Stripe*, Patch* patch) {
    auto* list = static_cast<ScrollBox*>(patch->object);
    auto* up = static_cast<Button*>(patch->second);
    auto* down = static_cast<Button*>(patch->third);
    if (!list || !up || !down) return;
    (void)list->Render();
    // Set before the arrows render, so that they are drawn for the list's present position.
    arrow_states(list, up, down);
    (void)up->Render();
    (void)down->Render();
}

void draw_textarea(Page*, Stripe*, Patch* patch) {
    if (patch->object) (void)static_cast<TextBox*>(patch->object)->Render();
}

// ---- Hit operations ----

namespace {

// Nothing else keeps the keyboard: the focused field and text area let go, at no point.
void drop_focus() {
    if (html_focus_field) (void)html_focus_field->Focus(Point(-1, -1));
    if (html_focus_textbox) (void)html_focus_textbox->Focus(Point(-1, -1));
    // Callers set their own pointer after this, so a click on a field or text area leaves just one
    // of the two set.
    html_focus_field = nullptr;
    html_focus_textbox = nullptr;
}

// Every button of the form under root named name goes off: a check box that shares a radio
// button's name is one of its choices too.
void radios_off(const Element* root, const char* name) {
    // Covers the whole subtree, since buttons may sit at any depth below the form. Names are
    // compared with case, types without. An input that was never laid out has no widget and is
    // skipped.
    for (const Element* c = root->first_child; c; c = c->next) {
        const Obj* o = c->object;
        if (o && o->kind == kObjInput && (type_is(o, "radio") || type_is(o, "checkbox")) &&
            o->widget && o->name && std::strcmp(o->name, name) == 0)
            (void)static_cast<Button*>(o->widget)->SetState(0);
        radios_off(c, name);
    }
}

// Kind 2 shows the button down and reports it through held; kind 3 puts it back up, clears held
// and submits. A kind 3 outside the button returns at the first test, so nothing is sent. The form
// is the patch's link, and it must have an action.
int hit_submit(Display*, Patch* patch, int kind, Point screen, Button** held) {
    auto* b = static_cast<Button*>(patch->object);
    const Element* form = patch->link;
    if (!b || !form || !form->object || !form->object->action || !b->HitTest(screen)) return 0;
    if (kind == 2) {
        (void)b->SetState(1);
        *held = b;
    } else if (kind == 3) {
        (void)b->SetState(0);
        *held = nullptr;
        html_submit_form(form);
    }
    return 0;
}

// Only kind 3 acts here, and held is left alone.
int hit_input(Display*, Patch* patch, int kind, Point screen, Button**) {
    if (kind != 3 || !patch->object) return 0;
    const Obj* o = patch->element->object;
    if (type_is(o, "checkbox")) {
        auto* b = static_cast<Button*>(patch->object);
        if (b->HitTest(screen)) (void)b->SetState(b->GetState() == 1 ? 0 : 1);
    } else if (type_is(o, "radio")) {
        auto* b = static_cast<Button*>(patch->object);
        if (!b->HitTest(screen)) return 0;
        // The clicked button has this name too and goes off with the rest, so it is switched on
        // afterwards. Without a form or a name there is no group, and only this button changes.
        if (patch->link && o->name) radios_off(patch->link, o->name);
        (void)b->SetState(1);
    } else if (type_is(o, "text")) {
        auto* f = static_cast<Field*>(patch->object);
        Point at = f->HitTest(screen);
        // A miss returns before drop_focus, so the focus stays where it was.
        if (at == Point(-1, -1)) return 0;
        // Must come before the new focus is set: it clears both pointers and would wipe the one
        // just stored.
        drop_focus();
        html_focus_field = f;
        (void)f->Focus(at);
    }
    return 0;
}

// Arrows are tried first, and a hit on one ends the call, so it never also chooses a line.
int hit_select(Display*, Patch* patch, int kind, Point screen, Button** held) {
    auto* list = static_cast<ScrollBox*>(patch->object);
    auto* up = static_cast<Button*>(patch->second);
    auto* down = static_cast<Button*>(patch->third);
    if (!list || !up || !down || (kind != 2 && kind != 3)) return 0;
    for (Button* arrow : {up, down}) {
        if (arrow->GetState() == 2 || !arrow->HitTest(screen)) continue;
        if (kind == 2) {
            (void)arrow->SetState(1);
            *held = arrow;
        } else {
            (void)list->Scroll(arrow == up ? 1 : 0);
            (void)list->Render();
            // Takes the arrow out of its pressed state 1, to 0 or, if this step reached the end of
            // the list, to 2.
            arrow_states(list, up, down);
            *held = nullptr;
        }
        return 0;
    }
    // A line is chosen at kind 2, without waiting for kind 3. A point on no line keeps the earlier
    // choice.
    if (kind == 2) {
        int line = list->HitTest(screen);
        if (line >= 0 && line < list->GetCount()) (void)list->SetState(line);
    }
    return 0;
}

// Hands the focus over as hit_input does for a text field: a miss changes nothing, and the old
// focus goes before the new one is stored.
int hit_textarea(Display*, Patch* patch, int kind, Point screen, Button**) {
    auto* box = static_cast<TextBox*>(patch->object);
    if (kind != 3 || !box) return 0;
    Point at = box->HitTest(screen);
    if (at == Point(-1, -1)) return 0;
    drop_focus();
    html_focus_textbox = box;
    (void)box->Focus(at);
    return 0;
}

} // namespace

// Unlike drop_focus, calls HaltRender before the focus goes: on the field itself, or on the text
// box's focused line if it has one.
void html_focus_leave() {
    if (Field* f = html_focus_field) {
        f->HaltRender();
        (void)f->Focus(Point(-1, -1));
    }
    if (TextBox* box = html_focus_textbox) {
        if (Field* line = box->Line(box->FocusedLine())) line->HaltRender();
        (void)box->Focus(Point(-1, -1));
    }
    html_focus_field = nullptr;
    html_focus_textbox = nullptr;
}

// ---- The form text ----

namespace {

// Writes into a buffer the caller owns, which must hold kFormText characters. The text is
// terminated after every character. Once full, it drops all that follows, so the buffer holds an
// unbroken beginning of the form.
class FormText {
  public:
    explicit FormText(char* text) : m_text(text) { m_text[0] = '\0'; }
    bool full() const { return m_full; }

    // For the separators themselves, which must stay unescaped. Unlike escaped, it needs a string
    // that is not null.
    void raw(const char* s) {
        for (; *s; ++s) put(*s);
    }
    // Separators inside a name or value are written as escapes.
    void escaped(const char* s) {
        static const char hex[] = "0123456789ABCDEF";
        for (; s && *s; ++s) {
            // Unsigned, so that bytes above 127 still give table indexes from 0 to 15.
            unsigned char c = static_cast<unsigned char>(*s);
            // '=' is 0x3D and becomes "%3D". The percent sign is escaped as well, so a typed "%3D"
            // goes out as "%253D" and cannot be mistaken for an escaped '='.
            if (c == '%' || c == '=' || c == '|' || c == '\n' || c == '\r') {
                put('%');
                put(hex[c >> 4]);
                put(hex[c & 15]);
            } else {
                put(char(c));
            }
        }
    }
    // One field is one line: name "colour" with value "a=b" gives "colour=a%3Db" and a newline. A
    // null value leaves nothing after the '='.
    void field(const char* name, const char* value) {
        escaped(name);
        put('=');
        escaped(value);
        put('\n');
    }

  private:
    void put(char c) {
        // One place is kept for the terminator, so exactly kFormText - 1 characters fit without
        // counting as full; the next one sets the flag.
        if (m_length + 1 >= kFormText) {
            m_full = true;
            return;
        }
        m_text[m_length++] = c;
        m_text[m_length] = '\0';
    }
    char* m_text;
    size_t m_length = 0;
    bool m_full = false;
};

// Finds the chosen line again by counting text children as lay_select did when it filled the list.
// With nothing chosen, the select adds no field.
void select_field(const Element* e, FormText& out) {
    auto* list = static_cast<ScrollBox*>(e->object->widget);
    int chosen = list->GetState();
    if (chosen < 0) return;
    const char* value = nullptr;
    const Element* option = nullptr;
    int line = 0;
    for (const Element* c = e->first_child; c; c = c->next) {
        if (c->object && c->object->kind == kObjOption) option = c;
        if (!c->text) continue;
        if (line++ == chosen) {
            // The option's own value goes out if it has one, otherwise the text shown. A text that
            // comes before any option stands for itself.
            value = option && option->object->value ? option->object->value : c->text->text;
            break;
        }
    }
    if (value) out.field(e->object->name, value);
}

// Fields come out in document order. A control with a widget is not descended into; any other
// element is searched through its children. The loop ends early once the text is full, as the form
// is then refused anyway.
void walk(const Element* first, FormText& out) {
    for (const Element* e = first; e && !out.full(); e = e->next) {
        const Obj* o = e->object;
        if (o && o->kind == kObjSelect && o->widget) {
            select_field(e, out);
        } else if (o && o->kind == kObjInput && o->widget &&
                   (type_is(o, "radio") || type_is(o, "checkbox"))) {
            // A button that is off adds no line at all; one that is on without a value adds its
            // name and '='.
            if (static_cast<Button*>(o->widget)->GetState() == 1) out.field(o->name, o->value);
        } else if (o && o->kind == kObjInput && o->widget && type_is(o, "text")) {
            out.field(o->name, static_cast<Field*>(o->widget)->GetText());
        } else if (o && o->kind == kObjTextarea && o->widget) {
            auto* box = static_cast<TextBox*>(o->widget);
            out.escaped(o->name);
            out.raw("=");
            // Every line is closed by '|', the last one too: "ab" and "c" in a box named "note"
            // give "note=ab|c|". A '|' typed by the player is written "%7C", so it does not split
            // a line.
            for (int i = 0; i < box->GetCount(); ++i) {
                out.escaped(box->GetField(i));
                out.raw("|");
            }
            out.raw("\n");
        } else {
            walk(e->first_child, out);
        }
    }
}

} // namespace

// text needs room for kFormText characters. Returns 1 when the whole form fitted and 0 when it was
// cut; the buffer is terminated either way.
int html_form_text(const Element* form, char* text) {
    FormText out(text);
    walk(form->first_child, out);
    return out.full() ? 0 : 1;
}

// The form must have an object with an action, which hit_submit checks before calling. The text
// buffer belongs to this function and is freed on both ways out.
void html_submit_form(const Element* form) {
    char* text = static_cast<char*>(std::malloc(kFormText));
    if (!text) return;
    if (!html_form_text(form, text)) {
        // Cutting it would send the service a different form from the one filled in.
        if (current_viewer) {
            current_viewer->error = "The form is too long to send";
            current_viewer->click_refused = 1;
        }
        html_log("form not sent: longer than %zu characters", kFormText - 1);
        std::free(text);
        return;
    }
    // Clears the message of an earlier refusal, so that an error seen after this comes from the
    // present attempt.
    if (current_viewer) current_viewer->error = nullptr;
    // On line, the API refuses only a form too long for its queue or for one frame of the
    // link; off line a form has nowhere to go, as before.
    if (vkSubmitForm(form->object->action, text) != 0 && vkState.connected && current_viewer) {
        current_viewer->error = "The form is too long to send";
        current_viewer->click_refused = 1;
    }
    std::free(text);
}
