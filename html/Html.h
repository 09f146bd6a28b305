// Html: the page viewer that a screen places in a frame of its panel. It keeps a history of
// up to five pages, each with up to five scroll positions, draws the current page, drives the
// six navigation buttons the screen hands it, follows links and passes keys to the focused
// form field. Every operation is a plain call, bracketed as one viewer operation of the arena.
#pragma once
#include "html/page.h"
#include "ui/Point.h"

#include <cstddef>
#include <cstdint>

class Button;
class Display;
class Frame;
struct Stripe;
struct Patch;

// One outstanding request for a remote page or picture.
struct PendingChunk {
    PendingChunk* next;
    char* address; // a copy of the resolved address
    int32_t number;
    Page* page; // the page the request was made from, or none
    Stripe* stripe;
    Patch* patch;       // the image patch to fill; none for a page
    char* anchor;       // where to go when the page arrives
    int32_t bytes;      // received so far
    int32_t from_cache; // completed earlier in the run: its file is whole already
};

// The navigation buttons, in the order the screen hands them over.
enum HtmlButton { kPageUp, kPageDown, kClose, kBack, kLineUp, kLineDown, kHtmlButtons };

constexpr int kHistoryPages = 5;

// What Html::Mouse answers for a button release: nothing for the screen, the close button, a
// link to the noticeboard ("vornakel:board"), which is no page and is left to the screen, or a
// form that could not be sent or a link that could not be followed, whose reason the viewer's
// error text holds for the screen to show. Only a viewer whose screen can take the player to
// the board offers the board link; elsewhere it, like any other address of the client's own,
// is laid out as plain text.
enum HtmlMouse { kHtmlNothing = 0, kHtmlClose = 1, kHtmlBoard = 2, kHtmlRefused = 3 };
// The address of the noticeboard link.
constexpr char kBoardLink[] = "vornakel:board";

class Html {
  public:
    Html(Display* display, Frame* frame, Button** buttons, const char* start,
         const char* base = ".", bool boardLink = false);
    ~Html();
    Html(const Html&) = delete;
    Html& operator=(const Html&) = delete;

    int Render();
    // Grey 1 while a dialog covers the viewer's screen: from then on nothing the viewer does
    // draws (a page or picture that arrives waits in its page) until Refresh(0) draws the
    // page whole again.
    void Refresh(int grey);
    int Mouse(int kind, Point point);
    void NewChar(int key);
    void FollowLink(Page* page, Stripe* stripe, Patch* patch, const char* address,
                    const char* anchor);
    int GotoAnchor(const char* name);
    int LoadChunk(int32_t number, const uint8_t* data, int32_t length);

    Display* display;
    Frame* frame;     // the page area
    Button** buttons; // kHtmlButtons of them
    Button* pressed = nullptr;
    Page* history[kHistoryPages] = {};
    int32_t top = -1; // the current page's index, -1 with none
    int32_t can_scroll_up = 0;
    int32_t can_scroll_down = 0;
    char* base = nullptr; // what "~" stands for
    PendingChunk* pending = nullptr;
    const char* error = nullptr; // the last failure, none after success
    int32_t board_link = 0;      // a noticeboard link was followed, for Mouse to report
    int32_t offers_board = 0;    // the screen takes the board link: it is laid out as a link
    int32_t click_refused = 0;   // a form was not sent or a link not followed, for Mouse
    int32_t covered = 0;         // a dialog covers the screen: nothing is drawn (Refresh)
};

// Whether the viewer lays a link to this path out as one: every page or picture address, and
// of the client's own ("vornakel:") only the board link, where the viewer offers it.
bool html_link_offered(const Html* viewer, const char* path);

// Loads the file as the viewer's new current page and shows it at the anchor; a page that
// cannot be loaded changes nothing. 1 when the page was loaded, else 0.
int gotodocument(Html* viewer, const char* path, const char* address, const char* anchor);
// Draws the current page when redraw is set and brings the buttons up to date.
void displaypage(Html* viewer, int redraw, int32_t direction, int grey);

constexpr size_t kAddressBuffer = 512;
// The address against a page's address (none: taken unchanged), into out (kAddressBuffer
// bytes). false when the result would be longer than 511 characters: a cut address would
// name another page or picture, so none is made.
[[nodiscard]] bool html_resolve_address(const char* page_address, const char* address, char* out);
// The viewer's error for such an address.
constexpr char kAddressTooLong[] = "The address is too long";
// Whether a resolved "file:///" address names a file inside the base directory: "~/" and then
// a relative path without "..", backslashes, drive letters or empty parts.
bool html_local_name_allowed(const char* resolved);
