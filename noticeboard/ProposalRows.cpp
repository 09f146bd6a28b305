#include "noticeboard/ProposalRows.h"

#include "message/Channel.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "service/Browser.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/DisplaySet.h"
#include "ui/Panel.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstdlib>

namespace {
enum class FontSet { Icon, Pick, Status, Plain };

struct ListRow {
    ScrollBox* ProposalRows::*slot;
    const char* name;
    Rect rect;
    FontSet fonts;
    int selectable;
};

// In the order built.
const ListRow kLists[] = {
    {&ProposalRows::icon, "iconsb", {175, 200, 11, 83}, FontSet::Icon, 0},
    {&ProposalRows::game, "gamesb", {188, 199, 115, 83}, FontSet::Pick, 1},
    {&ProposalRows::line, "linesb", {305, 200, 11, 83}, FontSet::Status, 0},
    {&ProposalRows::proposer, "propsb", {318, 199, 181, 83}, FontSet::Pick, 1},
    {&ProposalRows::time, "timesb", {501, 199, 49, 83}, FontSet::Plain, 0},
    {&ProposalRows::number, "slotsb", {568, 199, 15, 83}, FontSet::Plain, 0},
    {&ProposalRows::skill, "skilsb", {588, 199, 31, 83}, FontSet::Plain, 0},
    {&ProposalRows::id, "propid", {1, 1, 1, 1}, FontSet::Plain, 0},
    {&ProposalRows::kind, "gkind", {1, 1, 1, 1}, FontSet::Plain, 0},
};

ScrollBox* buildList(const ListRow& row) {
    DisplaySet& d = *displaySet;
    Font* normal = d.normal_font;
    Font* selected = d.high_font;
    Font* hot = d.normal_font;
    switch (row.fonts) {
    case FontSet::Icon:
        normal = selected = d.clubtype_font;
        break;
    case FontSet::Pick:
        hot = d.hotfont;
        break;
    case FontSet::Status:
        normal = selected = d.status_font;
        break;
    case FontSet::Plain:
        break;
    }
    return new_ScrollBox(row.name, d.full_frame, row.rect, normal, selected, hot, row.selectable);
}
} // namespace

void ProposalRows::build() {
    for (const ListRow& row : kLists) this->*row.slot = buildList(row);
}

void ProposalRows::enter(Panel& panel, bool withKind) const {
    for (ScrollBox* box : {icon, game, proposer, time, number, skill, line})
        (void)panel.scrollBoxes.append(box);
    if (withKind) (void)panel.scrollBoxes.append(kind);
}

void ProposalRows::destroy() {
    for (const ListRow& row : kLists) {
        delete (this->*row.slot);
        this->*row.slot = nullptr;
    }
}

const char* proposalIcon(const proposal& record) {
    if (record.ladder[0]) return "L";
    if (record.league[0]) return "E";
    if (record.knockout[0]) return "K";
    return "F";
}

void ProposalRows::append(const proposal& record) {
    char text[32];
    (void)icon->AddField(proposalIcon(record));
    (void)game->AddField(recordText(record.game).c_str());
    std::snprintf(text, sizeof text, "%c", record.online);
    (void)line->AddField(text);
    (void)proposer->AddField(recordText(record.player).c_str());
    (void)time->AddField(recordText(record.start).c_str());
    std::snprintf(text, sizeof text, "%d-%d", record.minskill, record.maxskill);
    (void)skill->AddField(text);
    std::snprintf(text, sizeof text, "%d", record.id);
    (void)id->AddField(text);
    std::snprintf(text, sizeof text, "%c", record.vornakelcompliant);
    (void)kind->AddField(text);
    std::snprintf(text, sizeof text, "%d", record.number);
    (void)number->AddField(text);
}

void ProposalRows::clear() {
    for (ScrollBox* box : {icon, game, proposer, time, skill, number, id, kind, line})
        (void)box->Clear();
}

void ProposalRows::scroll(int option) {
    for (ScrollBox* box : {icon, game, proposer, time, number, skill, line})
        (void)box->Scroll(option);
}

int32_t ProposalRows::idAt(int row) {
    const char* text = id->GetField(row);
    return text ? int32_t(std::strtol(text, nullptr, 10)) : 0;
}

const char* const kFilterNameText = "Names cannot contain ',' or '*'";

bool filterNameSafe(const char* text) {
    return text && !std::strpbrk(text, ",*");
}

SearchFailure searchFailure(const char* apiError) {
    if (apiError == vkTextInUse) return {"Search in progress", 1};
    if (apiError == vkTextBadFid) return {"BAD FID", 2};
    return {"Unexpected return from vkFileOpen", 2};
}

bool AnswerWait::tick() {
    if (!m_running) return false;
    m_ticks += kTickSeconds;
    if (m_ticks < kAnswerSeconds) return false;
    m_running = false;
    return true;
}

void sendError(Channel& channel, Address owner, const char* text, int kind) {
    Mdisperror error(String(text ? text : ""), channel.address().value(), kind);
    channel.sendto(error, owner);
}

const void* browserRecord(int32_t fid, int32_t type, int32_t handle) {
    if (fid < 0 || fid >= kFidCount || handle == 0) return nullptr;
    const Browser* browser = fidTable[fid];
    if (!browser || browser->type != type) return nullptr;
    for (int16_t i = 0; i < browser->count(); ++i)
        if (browser->handleAt(i) == handle) return recordTable().find(handle);
    return nullptr;
}
