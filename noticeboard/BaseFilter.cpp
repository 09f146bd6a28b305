/*
 * Runs the search filter screen: four display fields, each with an arrow that opens a dialog to
 * change it. Each filter lives twice, as the text shown in its field and as the value the search
 * is built from, and the two must change together. The constructor fills both from the texts it is
 * given, and handle updates both when a dialog answers. Pressing search checks the values, joins
 * them in searchText and sends the result to the owner along with the field texts.
 */
#include "noticeboard/BaseFilter.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/GameDialogs.h"
#include "noticeboard/ProposalRows.h"
#include "noticeboard/ProposerDialogs.h"
#include "noticeboard/SkillDialogs.h"
#include "noticeboard/TimeDialogs.h"
#include "screens/client.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr ButtonRow kSearch{"bsearup", {39, 287, 99, 22}, "bsearup", "bseardo", "bsearbl"};
constexpr ButtonRow kFilterCancel{"bcancup", {39, 315, 99, 22}, "bcancup", "bcancdo", "bcancbl"};
// This order is the index order of m_arrows, m_fields and dialog() too, so index 2 is time and 3
// is skill throughout.
constexpr int16_t kFilterRowY[4] = {164, 196, 228, 260}; // game, proposer, time, skill
constexpr const char* kFilterFieldNames[4] = {"gamef", "propf", "timef", "skillf"};
// The open request carries at most this much of a filter; a longer one would be cut.
constexpr size_t kFilterRoom = 127;

// A whole text of the form, with nothing before or after it.
bool readAll(const char* text, const char* format, int* a, int* b, int* c = nullptr,
             int* d = nullptr) {
    // Stays -1 when the scan stops before reaching %n, which marks the text as not matched to its
    // end.
    int used = -1;
    // %n stores how many characters were read and does not add to sscanf's result, so the expected
    // count stays 2 or 4. For "1-10x" both numbers are read, but used is 4 and text[4] is 'x', so
    // the text is refused.
    std::string withEnd = std::string(format) + "%n";
    int got = c ? std::sscanf(text, withEnd.c_str(), a, b, c, d, &used)
                : std::sscanf(text, withEnd.c_str(), a, b, &used);
    return got == (c ? 4 : 2) && used >= 0 && text[used] == '\0';
}
} // namespace

BaseFilter::BaseFilter(Address owner, const char* game, const char* proposer, const char* time,
                       const char* skill, int32_t clubFlag)
    : Dialog("BaseFilter", owner, false, "filter", Point(155, 127)), m_clubFlag(clubFlag) {
    DisplaySet& d = *displaySet;
    m_search.reset(buildButton(kSearch));
    m_cancel.reset(buildButton(kFilterCancel));
    for (int i = 0; i < 4; ++i)
        m_arrows[i].reset(
            buildButton({"yright", {159, kFilterRowY[i], 23, 23}, "yright", "yrightm", "bright"}));
    const char* texts[4] = {game, proposer, time, skill};
    for (int i = 0; i < 4; ++i) {
        m_fields[i].reset(new_Field(kFilterFieldNames[i], d.full_frame,
                                    Rect(23, int16_t(kFilterRowY[i] + 4), 130, 13), d.normal_font,
                                    d.text_cursor));
        (void)m_fields[i]->SetText(texts[i] ? texts[i] : "");
        // Shown, never typed into.
        (void)labels.append(m_fields[i].get());
    }
    // The skill arrow is appended before the time arrow, unlike the row order; the handlers below
    // go by index and do not depend on it.
    for (Button* b : {m_search.get(), m_cancel.get(), m_arrows[0].get(), m_arrows[1].get(),
                      m_arrows[3].get(), m_arrows[2].get()})
        (void)buttons.append(b);
    // The arrows come before the bar, cancel and search after it.
    onPress(m_arrows[0].get(), [this] { (void)openChild(m_gameDialog); });
    onPress(m_arrows[1].get(), [this] { (void)openChild(m_proposerDialog); });
    onPress(m_arrows[3].get(), [this] { (void)openChild(m_skillDialog); });
    onPress(m_arrows[2].get(), [this] { (void)openChild(m_timeDialog); });

    settleServiceDate();
    // Needs the fields built above: readTime and readSkill write the default into them when a text
    // cannot be read.
    readTime(time ? time : "");
    readSkill(skill ? skill : "");
    const std::string g = game ? game : "";
    // The field shows ALL while the search value is "*"; the game dialog's answer in handle keeps
    // the same pairing.
    m_gameFilter = g == "ALL" ? "*" : g;
    const std::string p = proposer ? proposer : "";
    // One proposer text serves for two filters, and clubFlag says which one it belongs to. The
    // other keeps its initial value, and ANYONE leaves both at theirs.
    if (p != "ANYONE") (clubFlag ? m_clubFilter : m_nickFilter) = p;
    finish();
    onPress(m_cancel.get(), kind::Mbasefilter_cancel);
    onPress(m_search.get(), [this] { searchPressed(); });
}

BaseFilter::~BaseFilter() {
    traceGone();
}

// Null for an index outside 0 to 3, and for a dialog that is not open.
Process* BaseFilter::dialog(int i) const {
    Process* all[4] = {m_gameDialog.get(), m_proposerDialog.get(), m_timeDialog.get(),
                       m_skillDialog.get()};
    return i >= 0 && i < 4 ? all[i] : nullptr;
}

// Only the texts this screen and its dialogs write are read; anything else (a board that
// never had them from here) opens at the default, which the field then shows.
void BaseFilter::readTime(const char* text) {
    m_dateFrom.clear();
    m_dateTo.clear();
    m_rangeRefused = nullptr;
    // With the dates left empty, searchText sends the field's own word in their place.
    if (std::strcmp(text, "NOW") == 0 || std::strcmp(text, "TODAY") == 0) return;
    int d1 = 0, m1 = 0, d2 = 0, m2 = 0;
    // Checks just the span of each number, so 31/02 passes here and is left to filterRange. "05/03
    // 12/03" becomes setRange(5, 3, 12, 3).
    if (readAll(text, "%d/%d %d/%d", &d1, &m1, &d2, &m2) && d1 >= 1 && d1 <= 31 && m1 >= 1 &&
        m1 <= 12 && d2 >= 1 && d2 <= 31 && m2 >= 1 && m2 <= 12) {
        setRange(d1, m1, d2, m2);
        return;
    }
    (void)m_fields[2]->SetText("NOW");
}

void BaseFilter::readSkill(const char* text) {
    int low = 0, high = 0;
    // "3-7" is taken; "7-3", "0-5" and "4-11" fall back to the full span of 1 to 10, in the values
    // and in the field.
    if (readAll(text, "%d-%d", &low, &high) && low >= 1 && low <= high && high <= 10) {
        m_skillMin = low;
        m_skillMax = high;
        return;
    }
    m_skillMin = 1;
    m_skillMax = 10;
    (void)m_fields[3]->SetText("1-10");
}

void BaseFilter::setRange(int fromDay, int fromMonth, int toDay, int toMonth) {
    DateRange range;
    // A refusal is kept, not shown, because this runs while the screen is being built;
    // searchPressed reports it and sends nothing until a new time is chosen.
    m_rangeRefused = filterRange(fromDay, fromMonth, toDay, toMonth, param->serviceYear, range);
    m_dateFrom = range.from;
    m_dateTo = range.to;
}

// Joins the parts with commas, in a fixed order: own nickname, time, lowest and highest skill,
// game, proposer, club. The time is one part or two, so a search for NOW with nothing else chosen
// reads nick,NOW,1,10,*,*,* (7 parts), and one with dates has 8.
std::string BaseFilter::searchText() const {
    std::string out = param->nickname.c_str();
    auto add = [&out](const std::string& part) { out += "," + part; };
    if (!m_dateFrom.empty()) {
        add(m_dateFrom);
        add(m_dateTo);
    } else {
        add(m_fields[2]->GetText());
    }
    add(std::to_string(m_skillMin));
    add(std::to_string(m_skillMax));
    add(m_gameFilter);
    add(m_nickFilter);
    add(m_clubFilter);
    return out;
}

// The first check that fails shows its message and ends the press, so the owner hears of a search
// just when each check has passed.
void BaseFilter::searchPressed() {
    for (const auto& f : m_fields)
        if (f->GetText()[0] == '\0') return error("You must enter all filters");
    if (m_rangeRefused) return error(m_rangeRefused);
    // "*" alone is the filter's own word for any; in a name it would widen the search.
    for (const std::string* name : {&m_gameFilter, &m_nickFilter, &m_clubFilter})
        if (*name != "*" && !filterNameSafe(name->c_str())) return error(kFilterNameText);
    // The user's own nickname leads the search text, so it is checked as well, without the
    // exception made for "*".
    if (!filterNameSafe(param->nickname.c_str())) return error(kFilterNameText);
    const std::string text = searchText();
    // 127 characters still pass; 128 are refused.
    if (text.size() > kFilterRoom) return error("The filters are too long to search with");
    // Carries the search text, then the four field texts and the club flag in the order the
    // constructor takes them.
    Mbasefilter_dosearch search(String(text.c_str()), String(m_fields[0]->GetText()),
                                String(m_fields[1]->GetText()), String(m_fields[2]->GetText()),
                                String(m_fields[3]->GetText()), m_clubFilter != "*" ? 1 : 0);
    sendOwner(search);
}

void BaseFilter::onTime(Message* message) {
    auto* m = static_cast<Mfilter_time_ok*>(message);
    // The answer is still readable after this: the message belongs to the pump, not to the dialog
    // that sent it.
    m_timeDialog.reset();
    if (m->now || m->today) {
        (void)m_fields[2]->SetText(m->now ? "NOW" : "TODAY");
        // An old range must go, since searchText prefers dates to the word in the field.
        m_dateFrom.clear();
        m_dateTo.clear();
        m_rangeRefused = nullptr;
        return;
    }
    DateRange range;
    // The dialog counts months from 0, hence the + 1. On a refusal the earlier time filter and its
    // field stay as they were, though the dialog has closed.
    if (const char* refused = filterRange(m->fromDay, m->fromMonth + 1, m->toDay, m->toMonth + 1,
                                          param->serviceYear, range))
        return error(refused);
    m_dateFrom = range.from;
    m_dateTo = range.to;
    m_rangeRefused = nullptr;
    char text[64];
    // The same form that readTime reads, so this text can be handed back to the constructor. Day
    // 5, month 2 to day 12, month 2 gives "05/03 12/03".
    std::snprintf(text, sizeof text, "%02d/%02d %02d/%02d", int(m->fromDay), int(m->fromMonth + 1),
                  int(m->toDay), int(m->toMonth + 1));
    (void)m_fields[2]->SetText(text);
}

// A nickname wins over a club, and whichever is not used is set to "*", so the search never
// narrows by both. ANYONE sets both to "*". With both texts empty the field ends up empty, and
// searchPressed refuses to search.
void BaseFilter::onProposer(Message* message) {
    auto* m = static_cast<Mfilter_proposer_ok*>(message);
    m_proposerDialog.reset();
    const std::string nickname = m->proposer.c_str();
    // assign(1, '*'), not = "*": gcc 12 at -O3 warns falsely of an overlapping copy there.
    if (!nickname.empty()) {
        if (nickname == "ANYONE")
            m_nickFilter.assign(1, '*');
        else
            m_nickFilter = nickname;
        m_clubFilter.assign(1, '*');
        (void)m_fields[1]->SetText(nickname.c_str());
        return;
    }
    m_clubFilter = m->club.c_str();
    m_nickFilter.assign(1, '*');
    (void)m_fields[1]->SetText(m->club.c_str());
}

// Takes the answers of the four dialogs. A cancel just drops its dialog and leaves the filter
// alone; an ok drops it and then updates the value and the field. False tells the caller that the
// message was not one of these.
bool BaseFilter::handle(Message* message) {
    switch (message->kind()) {
    case kind::Mfilter_game_ok: {
        auto* m = static_cast<Mfilter_game_ok*>(message);
        m_gameDialog.reset();
        m_gameFilter = m->all ? "*" : m->game.c_str();
        (void)m_fields[0]->SetText(m->all ? "ALL" : m->game.c_str());
        return true;
    }
    case kind::Mfilter_game_cancel:
        m_gameDialog.reset();
        return true;
    case kind::Mfilter_proposer_ok:
        onProposer(message);
        return true;
    case kind::Mfilter_proposer_cancel:
        m_proposerDialog.reset();
        return true;
    case kind::Mfilter_skill_ok: {
        auto* m = static_cast<Mfilter_skill_ok*>(message);
        m_skillDialog.reset();
        m_skillMin = m->minSkill;
        m_skillMax = m->maxSkill;
        char text[32];
        // Written in the form readSkill reads: 3 and 7 give "3-7".
        std::snprintf(text, sizeof text, "%d-%d", int(m_skillMin), int(m_skillMax));
        (void)m_fields[3]->SetText(text);
        return true;
    }
    case kind::Mfilter_skill_cancel:
        m_skillDialog.reset();
        return true;
    case kind::Mfilter_time_ok:
        onTime(message);
        return true;
    case kind::Mfilter_time_cancel:
        m_timeDialog.reset();
        return true;
    default:
        return false;
    }
}
