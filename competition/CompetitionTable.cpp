#include "competition/CompetitionTable.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "screens/Dialog.h"
#include "noticeboard/PlayerCV.h"
#include "noticeboard/TimeDialogs.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"
#include "noticeboard/ProposalRows.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr Point kAt(165, 140);
} // namespace

CompetitionTable::CompetitionTable(const TableLayout& layout, Address owner, const char* name,
                                   const char* game, int32_t challenge, bool extraListed)
    : Screen(layout.className, owner, true), m_layout(layout), m_competitionName(name),
      m_gameName(game) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap(layout.background);
    m_overlay = new_Overlay(d.full_frame, m_picture, kAt);
    m_continue = buildButton({"continue", {258, 305, 99, 22}, "bcontup", "bcontdo", "bcontbl"});
    m_challenge = buildButton({"challenge", {374, 305, 99, 22}, "bchalup", "bchaldo", "bchalbl"});
    m_playerCV = buildButton({"playercv", {490, 305, 99, 22}, "bplacvup", "bplacvdo", "bplacvbl"});
    m_up = buildButton({"up", layout.up, "yup", "yupm", "bup"});
    m_down = buildButton({"down", layout.down, "ydown", "ydownm", "bdown"});
    for (int i = 0; i < layout.extraCount && i < kMaxExtraButtons; ++i)
        m_extra[i] = buildButton(layout.extra[i]);
    m_name = new_Field("name", d.full_frame, layout.name, d.normal_font, d.text_cursor);
    (void)m_name->SetText(name ? name : "");
    m_nameEntry = new DataEntry(0, m_name);
    for (int i = 0; i < layout.columnCount && i < kMaxColumns; ++i) {
        const TableColumn& c = layout.columns[i];
        m_columns[i] = new_ScrollBox(c.name, d.full_frame, c.rect, d.normal_font, d.high_font,
                                     c.selectable ? d.hotfont : d.normal_font, c.selectable);
    }
    (void)buttons.append(m_continue);
    if (challenge) (void)buttons.append(m_challenge);
    (void)buttons.append(m_playerCV);
    (void)buttons.append(m_up);
    (void)buttons.append(m_down);
    for (int i = 0; i < layout.extraCount && i < kMaxExtraButtons && extraListed; ++i)
        (void)buttons.append(m_extra[i]);
    (void)entries.append(m_nameEntry);
    for (int i = 0; i < layout.columnCount && i < kMaxColumns; ++i)
        (void)scrollBoxes.append(m_columns[i]);
    m_common = new Common;
    (void)buttons.append(m_common->help);
    (void)buttons.append(m_common->news);
    (void)buttons.append(m_common->vorn);
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

CompetitionTable::~CompetitionTable() {
    logStream << "~" << m_layout.className << std::endl;
    (void)m_overlay->Show(0);
    delete m_overlay;
    delete m_picture;
    delete m_continue;
    delete m_challenge;
    delete m_playerCV;
    delete m_up;
    delete m_down;
    for (Button* b : m_extra) delete b;
    delete m_nameEntry;
    delete m_name;
    for (ScrollBox* c : m_columns) delete c;
    delete m_common;
    delete m_timeDialog;
    delete m_cvPanel;
    // A close is refused while an answer is on its way; the browser is closed when it comes,
    // so the fid is free for the next table and the answer reaches no screen.
    (void)vkFileAbandon(m_layout.fid);
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void CompetitionTable::stop() {
    closeChannels((std::string(m_layout.className) + "::stop()").c_str());
}

void CompetitionTable::refuse(const char* text) {
    sendError(*m_l, m_owner, text, 1);
}

void CompetitionTable::putRow(std::initializer_list<std::string> texts) {
    int i = 0;
    for (const std::string& text : texts)
        if (i < m_layout.columnCount) (void)m_columns[i++]->SetField(m_rows, text.c_str());
}

std::string CompetitionTable::decimal(int value) {
    char text[12];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

int CompetitionTable::selected(ScrollBox* column) {
    const int s = column->GetState();
    if (s < 0) refuse("No player has been selected");
    return s;
}

void CompetitionTable::selectedCV(ScrollBox* column) {
    const int s = selected(column);
    if (s >= 0) openCV(column->GetField(s));
}

bool CompetitionTable::openBrowser(const char* name, const std::string& filter) {
    setCursor(kCursorWait);
    // The service splits its filter at ',' and reads '*' as any: such a name would show
    // another competition's rows, or every competition's.
    if (!filterNameSafe(name)) {
        refuse(kFilterNameText);
        setCursor(kCursorPointer);
        return false;
    }
    if (vkFileOpen(m_layout.browserType, m_layout.fid, "", filter.c_str()) < 0) {
        // Refused at once: no answer will come to end the wait.
        const SearchFailure failure = searchFailure(vkErrorText);
        sendError(*m_l, m_owner, failure.text, failure.kind);
        setCursor(kCursorPointer);
        return false;
    }
    m_searchWait.start();
    return true;
}

void CompetitionTable::show() {
    (void)m_overlay->Show(1);
    Render();
    const char* name = m_competitionName ? m_competitionName : "";
    if (!openBrowser(name, name)) failedSearch();
}

void CompetitionTable::clearColumns() {
    for (int i = 0; i < m_layout.columnCount; ++i) (void)m_columns[i]->Clear();
}

void CompetitionTable::scroll(int option) {
    for (int i = 0; i < m_layout.columnCount; ++i) (void)m_columns[i]->Scroll(option);
}

void CompetitionTable::next(Message* message) {
    auto* m = static_cast<Anext*>(message);
    if (m->fid != m_layout.fid) return forward(message);
    m_searchWait.stop();
    setCursor(kCursorPointer);
    if (m->record == 0) return;
    const void* record = browserRecord(m_layout.fid, m_layout.browserType, m->record);
    if (record) {
        fillRow(record);
        ++m_rows;
    }
    if (vkFileNext(m_layout.fid) < 0) refuse(vkErrorText);
}

void CompetitionTable::startChallenge(const char* opponent) {
    std::memset(&m_proposal, 0, sizeof m_proposal);
    copyText(m_proposal.player, sizeof m_proposal.player, param->nickname);
    copyText(m_proposal.game, sizeof m_proposal.game, m_gameName);
    copyText(m_proposal.opponent, sizeof m_proposal.opponent, opponent);
    m_proposal.number = 2;
    m_proposal.minskill = 1;
    m_proposal.maxskill = 10;
    char* competition = m_layout.kind == kLadderTable   ? m_proposal.ladder
                        : m_layout.kind == kLeagueTable ? m_proposal.league
                                                        : m_proposal.knockout;
    copyText(competition, sizeof m_proposal.ladder, m_competitionName);
    delete m_timeDialog;
    m_timeDialog = new NewTime(self());
}

void CompetitionTable::timeChosen(Message* message) {
    auto* m = static_cast<Mnew_time_ok*>(message);
    copyText(m_proposal.start, sizeof m_proposal.start, m->now ? "NOW" : m->time.c_str());
    delete m_timeDialog;
    m_timeDialog = nullptr;
    if (vkCreate(RECORD_proposal, &m_proposal) < 0) return failed(vkErrorText);
    m_busy = 1;
    m_createWait.start();
    setCursor(kCursorWait);
}

void CompetitionTable::openCV(const char* nickname) {
    delete m_cvPanel;
    m_cvPanel = new PlayerCV(self(), nickname);
}

void CompetitionTable::closeCV() {
    delete m_cvPanel;
    m_cvPanel = nullptr;
}

void CompetitionTable::failed(const char* text) {
    sendError(*m_l, m_owner, text, 1);
    m_busy = 0;
    m_createWait.stop();
    setCursor(kCursorPointer);
}

void CompetitionTable::tick() {
    if (m_createWait.tick()) failed(vkTextTimedOut);
    if (m_searchWait.tick()) {
        refuse(vkTextTimedOut);
        setCursor(kCursorPointer);
        failedSearch();
    }
}

void CompetitionTable::clicked() {
    if (m_common->help->GetState() == 1) {
        Mhelp help(self().value());
        sendOwner(help);
    } else if (m_common->news->GetState() == 1) {
        Mnews news(self().value());
        sendOwner(news);
    } else if (m_common->vorn->GetState() == 1) {
        Mabout about(self().value());
        sendOwner(about);
    } else if (m_continue->GetState() == 1) {
        sendEnd();
    } else if (m_challenge->GetState() == 1) {
        sendChallenge();
    } else if (m_playerCV->GetState() == 1) {
        sendPlayerCV();
    } else if (m_up->GetState() == 1) {
        scroll(1);
    } else if (m_down->GetState() == 1) {
        scroll(0);
    } else {
        (void)clickedOwn();
    }
}

void CompetitionTable::service(Message* message) {
    if (own(message)) return;
    switch (message->kind()) {
    case kind::Mshow:
        show();
        break;
    case kind::Merror:
        failed(static_cast<Merror*>(message)->text.c_str());
        m_searchWait.stop();
        break;
    case kind::Mmouse_ldown:
        if (!m_busy) Panel::service(message);
        break;
    case kind::Mmouse_lup:
        if (m_busy) break;
        clicked();
        Panel::service(message);
        break;
    case kind::Mkey:
    case kind::Mmouse_move:
    case kind::Mgrey:
    case kind::Mrestore:
        Panel::service(message);
        break;
    case kind::Aopen:
        (void)vkFileNext(static_cast<Aopen*>(message)->fid);
        m_rows = 0;
        break;
    case kind::Anext:
        next(message);
        break;
    case kind::Aclose:
        if (static_cast<Aclose*>(message)->fid != m_layout.fid) return forward(message);
        m_searchWait.stop();
        setCursor(kCursorPointer);
        if (m_rows == 0) sendError(*m_l, m_owner, m_layout.empty, 0);
        closed();
        break;
    case kind::Acreate:
        if (m_busy != 1) {
            logStream << m_layout.className << "::service: acreate unexpected case" << std::endl;
            break;
        }
        sendError(*m_l, m_owner, "Proposal created", 0);
        m_busy = 0;
        m_createWait.stop();
        setCursor(kCursorPointer);
        break;
    case kind::Mnew_time_ok:
        timeChosen(message);
        break;
    case kind::Mnew_time_cancel:
        delete m_timeDialog;
        m_timeDialog = nullptr;
        break;
    case kind::Mplayercv_ok:
        closeCV();
        break;
    case kind::Mtime:
        tick();
        forward(message);
        break;
    default:
        forward(message);
        break;
    }
}
