// Every screen on its own pictures, in each of its modes: each field, list, choice, spin field
// and slider that the screen builds has a label drawn beside it (a column too narrow for a
// heading has a key), every label names a widget it builds, no label or title lies under a
// widget, the pictures cover every widget and keep it off their frames, no picture outlines a
// widget the screen does not build in that mode, and a dialog leaves the texts of the screens
// beneath it whole: a title, a heading or the label of a widget still in view is covered
// wholly or not at all.
// The labels come from the art generator's record of where it drew them (build/art/labels.txt)
// and the widgets from the screen itself, so a moved widget leaves its label and fails here.
// Each screen is saved as build/screen_art/NAME.png for a person to look at.
#include "tests/noticeboard/board_fixture.h"
#include "tests/support/art_labels.h"

#include "competition/CandCList.h"
#include "competition/ClubMembers.h"
#include "competition/Clubs.h"
#include "competition/FilterDialogs.h"
#include "competition/GetPassword.h"
#include "competition/KnockoutDraw.h"
#include "competition/LadderTable.h"
#include "competition/LeagueTable.h"
#include "competition/NewClub.h"
#include "competition/NewKnockout.h"
#include "competition/NewLadder.h"
#include "competition/NewLeague.h"
#include "noticeboard/BaseFilter.h"
#include "noticeboard/Board.h"
#include "noticeboard/CallBack.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/MyDiary.h"
#include "noticeboard/NewProposal.h"
#include "noticeboard/ParamBox.h"
#include "noticeboard/PlayerCV.h"
#include "noticeboard/ProposerDialogs.h"
#include "noticeboard/SkillDialogs.h"
#include "noticeboard/TimeDialogs.h"
#include "screens/BadNickName.h"
#include "screens/DispError.h"
#include "screens/NickName.h"
#include "screens/Password.h"
#include "screens/Register.h"
#include "screens/Setup.h"
#include "screens/Transfer.h"
#include "ui/DataEntry.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/Frame.h"
#include "ui/ListBox.h"
#include "ui/Overlay.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"
#include "ui/TextBox.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {
using namespace boardtest;
using arttest::Drawn;

struct Picture {
    const char* name;
    Rect at;
};
const Picture kPictures[] = {
#define BACKGROUND(name, x, y, w, h, title) {#name, {x, y, w, h}},
#include "tools/art_backgrounds.def"
};
// Outlines and text boxes in the picture's own coordinates.
const Picture kOutlines[] = {
#define OUTLINE(name, x, y, w, h) {#name, {x, y, w, h}},
#define BOX(name, x, y, w, h) {#name, {x, y, w, h}},
#include "tools/art_backgrounds.def"
};

bool overlaps(Rect a, Rect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height &&
           b.y < a.y + a.height;
}
bool contains(Rect outer, Rect inner) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
std::string show(Rect r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// One widget the screen built: its rectangle, whether the player reads or sets something in
// it (and so needs a label), and what it is for the messages.
struct Widget {
    Rect rect;
    bool labelled;
    std::string what;
};

template <class T, class F> void each(const PtrRefList<T>& list, F&& f) {
    for (int32_t i = 0; i < list.count(); ++i) f(list.at(i));
}

std::vector<Widget> widgetsOf(const Panel& p) {
    std::vector<Widget> out;
    each(p.buttons, [&](Button* b) { out.push_back({b->GetRect(), false, b->name()}); });
    for (const auto* group : {&p.radioA, &p.radioB, &p.toggles})
        each(*group, [&](Button* b) { out.push_back({b->GetRect(), true, b->name()}); });
    for (const auto* list : {&p.entryRing, &p.entries})
        each(*list, [&](DataEntry* e) {
            if (e->type() == 0) {
                auto* f = static_cast<Field*>(e->widget());
                out.push_back({f->GetRect(), true, f->name()});
            } else {
                auto* t = static_cast<TextBox*>(e->widget());
                out.push_back({t->GetRect(), true, t->name()});
            }
        });
    each(p.fields, [&](Field* f) { out.push_back({f->GetRect(), true, f->name()}); });
    each(p.labels, [&](Field* f) { out.push_back({f->GetRect(), false, f->name()}); });
    each(p.textBoxes, [&](TextBox* t) { out.push_back({t->GetRect(), true, t->name()}); });
    each(p.listBoxes, [&](ListBox* l) { out.push_back({l->GetRect(), true, l->name()}); });
    // A list of one pixel is hidden: it only keeps values beside the ones shown.
    each(p.scrollBoxes, [&](ScrollBox* s) {
        const Rect r = s->GetRect();
        out.push_back({r, r.width * r.height > 1, s->name()});
    });
    each(p.sliders, [&](Slider* s) { out.push_back({s->Area(), true, "slider"}); });
    auto spin = [&](RangeField* r) {
        out.push_back({r->field->GetRect(), true, r->field->name()});
        out.push_back({r->left->GetRect(), false, "left arrow"});
        out.push_back({r->right->GetRect(), false, "right arrow"});
    };
    each(p.intRanges, spin);
    each(p.monthConsts, spin);
    each(p.dateRanges, spin);
    return out;
}

// Text that reaches as high (` |), as low (_ j g y) and as wide (W Q) as text does.
const std::string kTallText = [] {
    std::string s;
    for (int i = 0; i < 10; ++i) s += "Lj|_`(Wgy Qp ";
    return s;
}();

// Draws through draw() and expects every pixel around rect to stay as it was (a glyph taller
// than its field paints over the outline below it), and ink in rect when the text shows.
void expectDrawnInside(Rect rect, const std::string& what, bool shows,
                       const std::function<void()>& draw) {
    SCOPED_TRACE(what + " at " + show(rect));
    constexpr int kReach = 16;
    const int x0 = std::max(0, rect.x - kReach), y0 = std::max(0, rect.y - kReach);
    const int x1 = std::min(640, rect.x + rect.width + kReach),
              y1 = std::min(480, rect.y + rect.height + kReach);
    std::vector<int> before;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) before.push_back(pc_video_pixel(x, y));
    draw();
    int outside = 0, ink = 0;
    std::string first;
    size_t i = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++i) {
            const int now = pc_video_pixel(x, y);
            if (contains(rect, Rect(x, y, 1, 1))) {
                ink += now != 255;
            } else if (now != before[i] && outside++ == 0) {
                first = std::to_string(x) + "," + std::to_string(y);
            }
        }
    EXPECT_EQ(outside, 0) << "pixels painted outside the rectangle, the first at " << first;
    if (shows) {
        EXPECT_GT(ink, 0) << "the text does not show";
    }
}

// Fills every field, text box and list of the panel with text in its own fonts, the focused
// fields with their text cursor and the lists with a selected and a pointer line.
void expectTextInsideEveryField(const Panel& p) {
    const char* text = kTallText.c_str();
    auto field = [&](Field* f, bool focused) {
        expectDrawnInside(f->GetRect(), f->name(), true, [&] {
            (void)f->Render();
            (void)f->SetText(text);
            if (focused) (void)f->Focus(1);
        });
    };
    auto textBox = [&](TextBox* t) {
        expectDrawnInside(t->GetRect(), t->name(), t->GetCount() > 0, [&] {
            (void)t->Render();
            for (int i = 0; i < t->GetCount(); ++i) (void)t->SetField(i, text);
        });
    };
    for (const auto* list : {&p.entryRing, &p.entries})
        each(*list, [&](DataEntry* e) {
            if (e->type() == 0)
                field(static_cast<Field*>(e->widget()), list == &p.entryRing);
            else
                textBox(static_cast<TextBox*>(e->widget()));
        });
    each(p.fields, [&](Field* f) { field(f, true); });
    each(p.labels, [&](Field* f) { field(f, false); });
    each(p.textBoxes, textBox);
    each(p.listBoxes, [&](ListBox* l) {
        expectDrawnInside(l->GetRect(), l->name(), l->GetCount() > 0, [&] {
            for (int i = 0; i < l->GetCount(); ++i) (void)l->SetField(i, text);
            (void)l->Render();
            (void)l->SetState(0);
        });
    });
    each(p.scrollBoxes, [&](ScrollBox* s) {
        expectDrawnInside(s->GetRect(), s->name(), s->Visible() > 0, [&] {
            for (int i = 0; i < s->Visible(); ++i) (void)s->SetField(i, text);
            (void)s->Render();
            (void)s->SetState(0);
            (void)s->SetHot(1);
        });
    });
    auto spin = [&](RangeField* r) { field(r->field, true); };
    each(p.intRanges, spin);
    each(p.monthConsts, spin);
    each(p.dateRanges, spin);
}

bool commonBar(const std::string& name) {
    return name == "help" || name == "quit" || name == "news" || name == "vorn";
}

struct Case {
    const char* name;
    std::vector<const char*> pictures;
    std::function<Process*(Address)> open;
    // The picture of the screen a dialog stands over, where some of its widgets lie.
    const char* under = nullptr;
    // The pictures of the screens it is opened over, whose texts it must not cut.
    std::vector<const char*> beneath = {};
};

// How many pixels of r the pictures cover.
int coveredPixels(Rect r, const std::vector<Rect>& pictures) {
    int n = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) {
            bool in = false;
            for (Rect p : pictures) in = in || contains(p, Rect(x, y, 1, 1));
            n += in;
        }
    return n;
}

class ScreenArt : public BoardTest {
  protected:
    void check(const Case& c, const std::vector<Drawn>& drawn) {
        SCOPED_TRACE(c.name);
        // Whatever another screen left on the display is gone first.
        ASSERT_EQ(displaySet->full_frame->Clear(255), 1);
        std::unique_ptr<Process> screen(c.open(owner->self()));
        serve();
        const auto* panel = dynamic_cast<Panel*>(screen.get());
        ASSERT_NE(panel, nullptr);
        std::vector<Widget> widgets = widgetsOf(*panel);
        // The board's lamps are in no list, but the player reads them.
        if (const auto* b = dynamic_cast<const Board*>(panel))
            for (const Button* lamp : {b->receivedLamp(), b->acceptedLamp()})
                widgets.push_back({lamp->GetRect(), true, lamp->name()});
        std::vector<Rect> pictures;
        std::vector<const Drawn*> labels;
        std::vector<const char*> names = c.pictures;
        if (c.under) names.push_back(c.under);
        size_t own = 0; // the labels of the screen's own pictures come first
        for (const char* name : names) {
            for (const Picture& p : kPictures)
                if (std::string(p.name) == name) pictures.push_back(p.at);
            for (const Drawn& d : drawn)
                if (d.picture == name) labels.push_back(&d);
            if (name != c.under) own = labels.size();
        }
        ASSERT_EQ(pictures.size(), names.size());

        for (const Widget& w : widgets) {
            SCOPED_TRACE(w.what + " at " + show(w.rect));
            if (!commonBar(w.what)) {
                // Every pixel of the widget stands on one of the screen's pictures.
                bool covered = true;
                for (int y = w.rect.y; y < w.rect.y + w.rect.height && covered; ++y)
                    for (int x = w.rect.x; x < w.rect.x + w.rect.width && covered; ++x) {
                        bool in = false;
                        for (Rect p : pictures) in = in || contains(p, Rect(x, y, 1, 1));
                        covered = in;
                    }
                EXPECT_TRUE(covered) << "the widget reaches off the pictures";
                // Within one picture a widget keeps off its frame; one over a seam runs
                // across the frames of both.
                for (Rect p : pictures)
                    if (w.rect.width * w.rect.height > 1 && contains(p, w.rect)) {
                        EXPECT_TRUE(
                            contains(Rect(p.x + 3, p.y + 3, p.width - 6, p.height - 6), w.rect))
                            << "the widget lies on the frame of the picture at " << show(p);
                        break;
                    }
            }
            if (!w.labelled) continue;
            const Drawn* label = nullptr;
            for (const Drawn* d : labels)
                if (d->kind == 'L' && contains(d->widget, w.rect)) label = d;
            if (!label) {
                ADD_FAILURE() << "no label";
                continue;
            }
            int ink = 0;
            for (int y = label->box.y; y < label->box.y + label->box.height; ++y)
                for (int x = label->box.x; x < label->box.x + label->box.width; ++x)
                    ink += pixel(x, y) == 0;
            EXPECT_GT(ink, 0) << "the label \"" << label->text << "\" does not show";
        }
        // A label names a widget the screen builds in this mode.
        for (size_t i = 0; i < own; ++i) {
            if (labels[i]->kind != 'L') continue;
            bool named = false;
            for (const Widget& w : widgets) named = named || overlaps(labels[i]->widget, w.rect);
            EXPECT_TRUE(named) << "\"" << labels[i]->text << "\" names nothing at "
                               << show(labels[i]->widget);
        }
        for (const Drawn* d : labels)
            for (const Widget& w : widgets)
                EXPECT_FALSE(overlaps(d->box, w.rect))
                    << "\"" << d->text << "\" at " << show(d->box) << " lies under " << w.what
                    << " at " << show(w.rect);
        for (size_t i = 0; i < own; ++i)
            for (size_t j = i + 1; j < own; ++j)
                EXPECT_FALSE(overlaps(labels[i]->box, labels[j]->box))
                    << "\"" << labels[i]->text << "\" runs into \"" << labels[j]->text << "\"";
        // An outline marks where a widget of this screen stands, and nothing else.
        for (const Picture& o : kOutlines) {
            for (size_t i = 0; i < c.pictures.size(); ++i) {
                if (std::string(o.name) != c.pictures[i]) continue;
                const Rect r(pictures[i].x + o.at.x, pictures[i].y + o.at.y, o.at.width,
                             o.at.height);
                bool under = false;
                for (const Widget& w : widgets) under = under || overlaps(w.rect, r);
                EXPECT_TRUE(under) << o.name << " outlines " << show(r) << ", where nothing is";
            }
        }
        // The dialog's own pictures cover the screens beneath wholly or leave their texts whole.
        const std::vector<Rect> own_pictures(pictures.begin(),
                                             pictures.begin() + long(c.pictures.size()));
        std::vector<const char*> beneath = c.beneath;
        if (c.under) beneath.push_back(c.under);
        for (const char* name : beneath)
            for (const Drawn& d : drawn) {
                if (d.picture != name) continue;
                // A widget partly hidden may have its label partly hidden with it.
                if (d.kind == 'L' && coveredPixels(d.widget, own_pictures) > 0) continue;
                const int covered = coveredPixels(d.box, own_pictures);
                EXPECT_TRUE(covered == 0 || covered == d.box.width * d.box.height)
                    << "\"" << d.text << "\" of " << name << " at " << show(d.box)
                    << " is cut by the dialog";
            }
        const std::string dir = VK_BINARY_DIR "/screen_art";
        std::filesystem::create_directories(dir);
        expectTextInsideEveryField(*panel);
        EXPECT_EQ(pc_video_save_png((dir + "/" + c.name + ".png").c_str()), 0);
        screen.reset();
        serve();
    }
};

TEST_F(ScreenArt, EveryWidgetHasItsLabelAndEveryPictureItsOwnOutlines) {
    const std::vector<Drawn> drawn = arttest::drawnLabels();
    ASSERT_FALSE(drawn.empty());
    // The board's pictures, the search's and the results', under the dialogs opened over them.
    const std::vector<const char*> board = {"noticbo"}, search = {"clubs"},
                                   results = {"clubs", "clubnb"};
    const Case cases[] = {
        {"NickName", {"regia"}, [](Address o) { return new NickName(o, String("")); }},
        {"Password", {"regib"}, [](Address o) { return new Password(o); }},
        {"BadNickName", {"invalida"}, [](Address o) { return new BadNickName(o, String("")); }},
        {"Register", {"detail1", "detail2"}, [](Address o) { return new Register(o, 0); }},
        {"RegisterUpdate",
         {"detail1", "detail2"},
         [](Address o) { return new Register(o, 1); },
         nullptr,
         board},
        {"Setup", {"setup"}, [](Address o) { return new ::Setup(o); }},
        {"DispError", {"apperror"}, [](Address o) { return new DispError("Bad input", o, 1); }},
        {"Transfer", {"generror"}, [](Address o) { return new Transfer(o); }},
        {"Board", {"noticbo"}, [](Address o) { return new Board(o); }},
        {"MyDiary", {"mydiary"}, [](Address o) { return new MyDiary(o); }, "noticbo"},
        {"BaseFilter",
         {"filter"},
         [](Address o) { return new BaseFilter(o, "", "", "", "", 0); },
         "noticbo"},
        {"NewProposal", {"newprop"}, [](Address o) { return new NewProposal(o); }, nullptr, board},
        {"CandidateMode",
         {"locker1", "locker2"},
         [](Address o) { return new Candidate(o, 7, "Chess", "BOB", "NOW", "1-10", 0, "A"); },
         nullptr,
         board},
        {"CandidateModeNoJoin",
         {"locker1", "locker2"},
         [](Address o) { return new Candidate(o, 7, "Chess", "BOB", "NOW", "1-10", 0, "I"); },
         nullptr,
         board},
        {"ProposerMode",
         {"locker1", "locker2"},
         [](Address o) { return new Candidate(o, 7, "Chess", "ALF", "NOW", "1-10", 1, "A"); },
         nullptr,
         board},
        {"FilterGame", {"gamfp"}, [](Address o) { return new FilterGame(o); }, nullptr, {"filter"}},
        {"NewGame", {"gamfo"}, [](Address o) { return new NewGame(o); }, nullptr, {"newprop"}},
        {"FilterProposer",
         {"plafp"},
         [](Address o) { return new FilterProposer(o); },
         nullptr,
         {"filter"}},
        {"NewProposer",
         {"plafo"},
         [](Address o) { return new NewProposer(o); },
         nullptr,
         {"newprop"}},
        {"FilterSkill",
         {"skillfp"},
         [](Address o) { return new FilterSkill(o); },
         nullptr,
         {"filter"}},
        {"NewSkill", {"skillfo"}, [](Address o) { return new NewSkill(o); }, nullptr, {"newprop"}},
        {"FilterTime", {"timfp"}, [](Address o) { return new FilterTime(o); }, nullptr, {"filter"}},
        {"NewTime", {"timfo"}, [](Address o) { return new NewTime(o); }, nullptr, {"newprop"}},
        {"CallBack", {"callback"}, [](Address o) { return new CallBack(o); }, nullptr, board},
        {"PlayerCV",
         {"playercv"},
         [](Address o) { return new PlayerCV(o, "BOB"); },
         nullptr,
         {"noticbo", "locker1", "locker2"}},
        {"ParamBox",
         {"parambox"},
         [](Address o) { return new ParamBox(o, "Chess", "Colour"); },
         "locker1"},
        {"Clubs", {"clubs"}, [](Address o) { return new Clubs(o); }, nullptr, board},
        {"FilterComp", {"clubft"}, [](Address o) { return new FilterComp(o, 0); }, nullptr, search},
        {"FilterMember",
         {"clubfm"},
         [](Address o) { return new FilterMember(o, 0); },
         nullptr,
         search},
        {"CandCList",
         {"clubnb"},
         [](Address o) { return new CandCList(o, 0, 0); },
         nullptr,
         search},
        {"GetPassword",
         {"password"},
         [](Address o) { return new GetPassword(o, "KEY"); },
         nullptr,
         results},
        {"NewClub", {"clubnd"}, [](Address o) { return new NewClub(o, 0, ""); }, nullptr, search},
        {"ViewClub",
         {"clubnd"},
         [](Address o) { return new NewClub(o, 2, "Chess"); },
         nullptr,
         results},
        {"UpdateClub",
         {"clubnd"},
         [](Address o) { return new NewClub(o, 1, "Chess"); },
         nullptr,
         results},
        {"NewLadder",
         {"ladnd"},
         [](Address o) { return new NewLadder(o, 0, ""); },
         nullptr,
         search},
        {"ViewLadder",
         {"ladnd"},
         [](Address o) { return new NewLadder(o, 2, "Rungs"); },
         nullptr,
         results},
        {"UpdateLadder",
         {"ladnd"},
         [](Address o) { return new NewLadder(o, 1, "Rungs"); },
         nullptr,
         results},
        {"NewLeague",
         {"leand"},
         [](Address o) { return new NewLeague(o, 0, ""); },
         nullptr,
         search},
        {"ViewLeague",
         {"leand"},
         [](Address o) { return new NewLeague(o, 2, "Table"); },
         nullptr,
         results},
        {"UpdateLeague",
         {"leand"},
         [](Address o) { return new NewLeague(o, 1, "Table"); },
         nullptr,
         results},
        {"NewKnockout",
         {"knocnd"},
         [](Address o) { return new NewKnockout(o, 0, ""); },
         nullptr,
         search},
        {"ViewKnockout",
         {"knocnd"},
         [](Address o) { return new NewKnockout(o, 2, "Cup"); },
         nullptr,
         results},
        {"UpdateKnockout",
         {"knocnd"},
         [](Address o) { return new NewKnockout(o, 1, "Cup"); },
         nullptr,
         results},
        {"ClubMembers",
         {"clubel"},
         [](Address o) { return new ClubMembers(o, "Chess", 1); },
         nullptr,
         results},
        {"ClubMembersNoChallenge",
         {"clubel"},
         [](Address o) { return new ClubMembers(o, "Chess", 0); },
         nullptr,
         results},
        {"LadderTable",
         {"ladel"},
         [](Address o) { return new LadderTable(o, "Rungs", "Chess", 2, 1); },
         nullptr,
         results},
        {"LadderTableNoChallenge",
         {"ladel"},
         [](Address o) { return new LadderTable(o, "Rungs", "Chess", 2, 0); },
         nullptr,
         results},
        {"LeagueTable",
         {"leagel"},
         [](Address o) { return new LeagueTable(o, "Table", "Chess", 3, 0); },
         nullptr,
         results},
        {"LeagueTableOneDivision",
         {"leagel"},
         [](Address o) { return new LeagueTable(o, "Table", "Chess", 1, 1); },
         nullptr,
         results},
        {"KnockoutDraw",
         {"knocel"},
         [](Address o) { return new KnockoutDraw(o, "Cup", "Chess", 1); },
         nullptr,
         results},
        {"KnockoutDrawNoChallenge",
         {"knocel"},
         [](Address o) { return new KnockoutDraw(o, "Cup", "Chess", 0); },
         nullptr,
         results},
    };
    for (const Case& c : cases) check(c, drawn);
}

} // namespace

namespace {

// The board's time column is as narrow as a date: a proposal's start shows at least its
// whole date, the year's last digit included.
TEST_F(ScreenArt, TheBoardsTimeColumnShowsAWholeDate) {
    std::unique_ptr<Board> board(new Board(owner->self()));
    serve();
    proposal p = proposalOf({7, "BETTY", "Chess", "", "", "", 'A'});
    std::snprintf(p.start, sizeof p.start, "%s", "20/12/99 20:00:00");
    std::vector<uint8_t> records;
    packInto<proposal, proposal_pack>(records, p);
    fill(1, records);
    ScrollBox& time = *board->rows().time;
    ASSERT_EQ(time.GetCount(), 1);
    ASSERT_STREQ(time.GetField(0), "20/12/99 20:00:00");

    const Font& font = *displaySet->normal_font;
    const Rect column = time.GetRect();
    EXPECT_LE(font.Width("20/12/99"), column.width);
    // Ink where the year's last digit stands, in the first line.
    int ink = 0;
    for (int x = column.x + font.Width("20/12/9"); x < column.x + font.Width("20/12/99"); ++x)
        for (int y = column.y; y < column.y + font.MaxSize().y; ++y) ink += pixel(x, y) == 0;
    EXPECT_GT(ink, 0) << "the date is cut";
    board.reset();
    serve();
}

} // namespace
