// The operations the handler rows name, one declaration each; the rows are in handlers.def.
#pragma once

struct Element;
struct Obj;
struct Page;
struct Patch;
struct Stripe;

// create
Obj* create_anchor(Element* e);
Obj* create_style(Element* e);
Obj* create_form(Element* e);
Obj* c_image(Element* e);
Obj* create_input(Element* e);
Obj* create_heading(Element* e);
Obj* create_select(Element* e);
Obj* create_option(Element* e);
Obj* create_textarea(Element* e);

// layout
void lay_children(Element* e);
void lay_text(Element* e);
void lay_heading(Element* e);
void lay_line_break(Element* e);
void lay_paragraph(Element* e);
void lay_list(Element* e);
// Takes one step off the indent for the marker's line only. With indent and step both 20, the
// marker starts at x 20 and is 20 wide, so the text starts at 40, where its wrapped lines start
// too.
void lay_list_item(Element* e);
void lay_anchor(Element* e);
void r_image(Element* e);
void lay_form(Element* e);
void lay_input(Element* e);
void lay_select(Element* e);
void lay_textarea(Element* e);
void lay_style(Element* e);
// Ends with a new line after the old alignment is back: the last centred stripe is still shifted
// as it closes, and the next one is not centred.
void lay_centre(Element* e);
void lay_rule(Element* e);

// draw
void draw_text(Page* page, Stripe* stripe, Patch* patch);
void d_image(Page* page, Stripe* stripe, Patch* patch);
void draw_input(Page* page, Stripe* stripe, Patch* patch);
void draw_select(Page* page, Stripe* stripe, Patch* patch);
void draw_textarea(Page* page, Stripe* stripe, Patch* patch);
void draw_rule(Page* page, Stripe* stripe, Patch* patch);
