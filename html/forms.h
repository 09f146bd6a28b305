// Forms: the controls of a page's forms as patches with their widgets, their hit operations,
// and the text a submitted form sends.
#pragma once
#include <cstddef>

struct Element;

// The longest form text: 8191 characters and the NUL.
constexpr size_t kFormText = 8192;

// The form's fields as the lines "name=value", a newline after each, into text (kFormText
// bytes). Within names and values "%", "=", "|", CR and LF are written as "%25", "%3D",
// "%7C", "%0D" and "%0A", so that nothing typed can pass for a separator. 1, or 0 when the
// text would not fit: nothing is cut.
int html_form_text(const Element* form, char* text);
// Assembles the form and hands it to the client API; the viewer's error text says why a form
// was not sent, and the viewer's mouse release reports it to the screen.
void html_submit_form(const Element* form);
// The page that holds the focus leaves the frame: its field or text area lets go of the keys
// without drawing, since another page stands where it was.
void html_focus_leave();
