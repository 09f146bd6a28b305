#include "noticeboard/Board.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "noticeboard/CallBack.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/MyDiary.h"
#include "noticeboard/PlayerCV.h"
#include "platform/clock.h"
#include "screens/Clocks.h"
#include "screens/client.h"
#include "service/Browser.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstring>
#include <ctime>

BoardScreens boardScreens;

namespace {
constexpr int32_t kBoardFid = 1;
constexpr int32_t kBoardProposalBrowser = 14;

constexpr ButtonRow kClubs{"bclcomup", {277, 361, 150, 22}, "bclcomup", "bclcomdo", "bclcombl"};
constexpr ButtonRow kDiary{"bdiarup", {303, 393, 99, 22}, "bdiarup", "bdiardo", "bdiarbl"};
constexpr ButtonRow kRefresh{"brefrup", {318, 299, 99, 22}, "bredoup", "bredodo", "bredobl"};
constexpr ButtonRow kBoardLocker{"locker", {209, 299, 99, 22}, "blockup", "blockdo", "blockbl"};
constexpr ButtonRow kBoardCv{"cv", {427, 299, 99, 22}, "bplacvup", "bplacvdo", "bplacvbl"};
constexpr ButtonRow kEdit{"beditup", {39, 287, 99, 22}, "beditup", "beditdo", "beditbl"};
constexpr ButtonRow kProposal{"bpropup", {39, 315, 99, 22}, "bpropup", "bpropdo", "bpropbl"};
constexpr ButtonRow kBoardUp{"yup", {175, 169, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kBoardDown{"ydown", {175, 290, 23, 23}, "ydown", "ydownm", "bdown"};
constexpr ButtonRow kReceived{"received", {76, 85, 8, 8}, "yicon", "bicon", "bicon"};
constexpr ButtonRow kAccepted{"accepted", {76, 98, 8, 8}, "yicon", "bicon", "bicon"};

Field* textField(const char* name, Rect rect) {
    DisplaySet& d = *displaySet;
    return new_Field(name, d.full_frame, rect, d.normal_font, d.text_cursor, 0);
}
} // namespace

const Board::Route Board::kRoutes[] = {
    {kind::Mshow, &Board::onShow},
    {kind::Mboard_redosearch, &Board::onRedoSearch},
    {kind::Aopen, &Board::onOpen},
    {kind::Anext, &Board::onNext},
    {kind::Aclose, &Board::onClose},
    {kind::Aoffer, &Board::onOffer},
    {kind::Aselect, &Board::onSelect},
    {kind::Alockin, &Board::onLockin},
    {kind::Alockout, &Board::onLockout},
    {kind::Mtime, &Board::onTime},
    {kind::Merror, &Board::onError},
    {kind::Mgrey, &Board::onGrey},
    {kind::Mrestore, &Board::onPanel},
    {kind::Mmouse_move, &Board::onPanel},
    {kind::Mkey, &Board::onPanel},
    {kind::Mmouse_ldown, &Board::onMouseDown},
    {kind::Mmouse_lup, &Board::onMouseUp},
    {kind::Mboard_mydiary, &Board::onMyDiary},
    {kind::Mmydiary_notice, &Board::onDiaryNotice},
    {kind::Mboard_edit, &Board::onEdit},
    {kind::Mbasefilter_cancel, &Board::onFilterCancel},
    {kind::Mbasefilter_dosearch, &Board::onFilterSearch},
    {kind::Mboard_proposal, &Board::onProposal},
    {kind::Mnewproposal_cancel, &Board::onProposalCancel},
    {kind::Mboard_clubs, &Board::onClubs},
    {kind::Mclubs_notice, &Board::onClubsNotice},
    {kind::Mcallback, &Board::onCallBack},
    {kind::Mcallback_cancel, &Board::onCallBackCancel},
    {kind::Mcallback_end, &Board::onCallBackEnd},
    {kind::Mplayercv_ok, &Board::onPlayerCVOk},
    {kind::Mcandidate_notice, &Board::onCandidateNotice},
};

Board::Board(Address owner) : Screen("Board", owner, true) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("noticbo");
    m_ground = new_Ground(d.full_frame, m_picture, Point(0, 0));
    (void)m_ground->Show(1);
    m_picture->Unload();

    m_clubsButton = buildButton(kClubs);
    m_diaryButton = buildButton(kDiary);
    m_refresh = buildButton(kRefresh);
    m_locker = buildButton(kBoardLocker);
    m_cv = buildButton(kBoardCv);
    m_edit = buildButton(kEdit);
    m_proposal = buildButton(kProposal);
    m_up = buildButton(kBoardUp);
    m_down = buildButton(kBoardDown);
    m_received = buildButton(kReceived);
    m_accepted = buildButton(kAccepted);
    m_game = textField("gamef", Rect(23, 168, 130, 13));
    m_proposer = textField("propf", Rect(23, 200, 130, 13));
    m_time = textField("timef", Rect(23, 232, 130, 13));
    m_skill = textField("skillf", Rect(23, 264, 130, 13));
    m_total = textField("total", Rect(572, 303, 34, 13));
    m_connectTime = textField("connect_timef", Rect(9, 18, 75, 13));
    m_serverTime = textField("server_timef", Rect(9, 45, 75, 13));
    m_rows.build();

    for (Button* b : {m_clubsButton, m_diaryButton, m_refresh, m_locker, m_cv, m_edit, m_proposal,
                      m_up, m_down})
        (void)buttons.append(b);
    for (Field* f : {m_game, m_proposer, m_time, m_skill}) (void)fields.append(f);
    m_totalEntry = new DataEntry(0, m_total);
    m_connectEntry = new DataEntry(0, m_connectTime);
    m_serverEntry = new DataEntry(0, m_serverTime);
    for (DataEntry* e : {m_totalEntry, m_connectEntry, m_serverEntry}) (void)entries.append(e);
    m_rows.enter(*this, false);

    m_common = new Common;
    for (Button* b : {m_common->help, m_common->news, m_common->quit, m_common->vorn})
        (void)buttons.append(b);
    (void)m_game->SetText("ALL");
    (void)m_proposer->SetText("ANYONE");
    (void)m_time->SetText("NOW");
    (void)m_skill->SetText("1-10");
    Mshow show;
    sendSelf(show);
}

Board::~Board() {
    logStream << "~Board" << std::endl;
    for (Button* b : {m_clubsButton, m_diaryButton, m_locker, m_cv, m_refresh, m_edit, m_proposal,
                      m_up, m_down, m_accepted, m_received})
        delete b;
    for (Field* f : {m_game, m_time, m_proposer, m_skill, m_total, m_connectTime, m_serverTime})
        delete f;
    for (DataEntry* e : {m_totalEntry, m_connectEntry, m_serverEntry}) delete e;
    m_rows.destroy();
    delete m_ground;
    delete m_picture;
    delete m_common;
    delete m_diary;
    delete m_filter;
    delete m_newProposal;
    delete m_callBack;
    delete m_clubs;
    delete m_playerCV;
    delete m_candidate;
    (void)vkFileClose(kBoardFid);
    setCursor(kCursorPointer);
    stop();
}

void Board::stop() {
    closeChannels("Board::stop()");
}

void Board::service(Message* message) {
    for (const Route& route : kRoutes)
        if (route.kind == message->kind()) {
            (this->*route.handle)(message);
            return;
        }
    forward(message);
}

Button* Board::button(const char* name) const {
    struct Named {
        const char* name;
        Button* button;
    };
    const Named all[] = {{"clubs", m_clubsButton},
                         {"diary", m_diaryButton},
                         {"refresh", m_refresh},
                         {"locker", m_locker},
                         {"cv", m_cv},
                         {"edit", m_edit},
                         {"proposal", m_proposal},
                         {"up", m_up},
                         {"down", m_down},
                         {"help", m_common->help},
                         {"news", m_common->news},
                         {"quit", m_common->quit},
                         {"vorn", m_common->vorn}};
    for (const Named& n : all)
        if (std::strcmp(n.name, name) == 0) return n.button;
    return nullptr;
}

Field* Board::field(const char* name) const {
    struct Named {
        const char* name;
        Field* field;
    };
    const Named all[] = {
        {"game", m_game},   {"proposer", m_proposer},   {"time", m_time},        {"skill", m_skill},
        {"total", m_total}, {"connect", m_connectTime}, {"server", m_serverTime}};
    for (const Named& n : all)
        if (std::strcmp(n.name, name) == 0) return n.field;
    return nullptr;
}

void Board::onShow(Message*) {
    (void)m_received->SetState(1);
    (void)m_received->Render();
    (void)m_accepted->SetState(1);
    (void)m_accepted->Render();
    m_receivedTimer = m_acceptedTimer = 0;
    Render();
    setCursor(kCursorWait);
    m_searchKey = String((param->nickname.c_str() + std::string(",NOW,1,10,*,*,*")).c_str());
    (void)m_total->SetText("0");
    openSearch(false);
}

void Board::onRedoSearch(Message*) {
    openSearch(true);
}

void Board::openSearch(bool redo) {
    if (vkFileOpen(kBoardProposalBrowser, kBoardFid, "", m_searchKey.c_str()) < 0) {
        const SearchFailure failure = searchFailure(vkErrorText);
        sendError(*m_l, m_owner, failure.text, failure.kind);
        return;
    }
    m_searchWait.start();
    if (!redo) return;
    (void)m_total->SetText("0");
    setCursor(kCursorWait);
    m_rows.clear();
}

void Board::endSearch(const char* text, int kind) {
    m_searchWait.stop();
    setCursor(kCursorPointer);
    sendError(*m_l, m_owner, text, kind);
}

void Board::onOpen(Message* message) {
    const int32_t fid = static_cast<Aopen*>(message)->fid;
    if (vkFileNext(fid) < 0 && fid == kBoardFid) endSearch(vkErrorText, 1);
}

void Board::onNext(Message* message) {
    auto* next = static_cast<Anext*>(message);
    if (next->fid != kBoardFid) {
        forward(message);
        return;
    }
    m_searchWait.stop();
    setCursor(kCursorPointer);
    if (next->record == 0) return;
    const auto* record =
        static_cast<const proposal*>(browserRecord(kBoardFid, kBoardProposalBrowser, next->record));
    if (!record) {
        // Not a row of this search: reading on would fill the board with garbage.
        (void)vkFileClose(kBoardFid);
        endSearch("Unexpected record from the service", 2);
        return;
    }
    m_rows.append(*record);
    if (vkFileNext(kBoardFid) < 0) endSearch(vkErrorText, 1);
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_rows.game->GetCount());
    (void)m_total->SetText(text);
}

void Board::onClose(Message* message) {
    if (static_cast<Aclose*>(message)->fid == kBoardFid && m_rows.game->GetCount() == 0) {
        m_searchWait.stop();
        setCursor(kCursorPointer);
    }
}

void Board::lampOn(Button* lamp, int32_t& timer) {
    (void)lamp->SetState(0);
    (void)lamp->Render();
    timer = kLampSeconds;
}

void Board::onOffer(Message*) {
    lampOn(m_received, m_receivedTimer);
}

void Board::onSelect(Message*) {
    lampOn(m_accepted, m_acceptedTimer);
}

void Board::onLockin(Message*) {
    m_lockWait.stop();
    m_busy = 0;
    m_roomClosed = false;
    const int r = m_rows.game->GetState();
    if (r < 0) {
        logStream << "Board: lock-in with no row selected" << std::endl;
        return;
    }
    auto line = [r](ScrollBox* box) {
        const char* text = box->GetField(r);
        return text ? text : "";
    };
    const char* proposer = line(m_rows.proposer);
    const int32_t own = std::strcmp(proposer, param->nickname.c_str()) == 0 ? 1 : 0;
    delete m_candidate;
    m_candidate = new Candidate(self(), m_rows.idAt(r), line(m_rows.game), proposer,
                                line(m_rows.time), line(m_rows.skill), own, line(m_rows.kind));
}

void Board::onLockout(Message*) {
    m_lockWait.stop();
    m_busy = 0;
    // While the room is still open this is the service closing it: the client API has no room
    // left to leave, so the way back asks for nothing.
    if (m_candidate) m_roomClosed = true;
    toSelf<Mboard_redosearch>();
}

void Board::quit(const char* text) {
    // The first quit closes the board; a second would reach a board already deleted.
    if (m_quitSent) return;
    m_quitSent = true;
    Mboard_quit quit{String(text)};
    sendOwner(quit);
}

void Board::onTime(Message*) {
    if (lineLost) quit("Connection to Vornakel lost - try again");
    if (serviceUnavailable) quit("The Vornakel service is not available at present");
    setClocks(m_connectTime, m_serverTime, pc_time());
    tickLamps({Lamp{m_received, &m_receivedTimer}, Lamp{m_accepted, &m_acceptedTimer}},
              kTickSeconds);
    if (m_searchWait.tick()) endSearch(vkTextTimedOut, 1);
    if (m_lockWait.tick()) requestFailed(vkTextTimedOut);
}

void Board::requestFailed(const char* text) {
    m_lockWait.stop();
    m_busy = 0;
    setCursor(kCursorPointer);
    sendError(*m_l, m_owner, text, 1);
}

void Board::onError(Message* message) {
    m_searchWait.stop();
    requestFailed(static_cast<Merror*>(message)->text.c_str());
}

void Board::onGrey(Message* message) {
    Panel::service(message);
    (void)m_connectTime->Render();
    (void)m_serverTime->Render();
}

void Board::onPanel(Message* message) {
    Panel::service(message);
}

void Board::onMouseDown(Message* message) {
    if (m_busy == 0) Panel::service(message);
}

void Board::onMouseUp(Message* message) {
    if (m_busy != 0) return;
    clicked();
    Panel::service(message);
}

void Board::clicked() {
    auto down = [](Button* b) { return b->GetState() == 1; };
    if (down(m_common->quit)) return toSelf<Mcallback>();
    if (down(m_edit)) return toSelf<Mboard_edit>();
    if (down(m_common->help)) {
        Mhelp help(self().value());
        return sendOwner(help);
    }
    if (down(m_common->news)) {
        Mnews news(self().value());
        return sendOwner(news);
    }
    if (down(m_common->vorn)) {
        Mabout about(self().value());
        return sendOwner(about);
    }
    if (down(m_proposal)) return toSelf<Mboard_proposal>();
    if (down(m_refresh)) return toSelf<Mboard_redosearch>();
    if (down(m_diaryButton)) return toSelf<Mboard_mydiary>();
    if (down(m_locker)) {
        const int r = m_rows.game->GetState();
        if (r < 0) return sendError(*m_l, m_owner, "No Game Selected", 1);
        m_busy = 1;
        if (vkLockin(m_rows.idAt(r)) < 0) return requestFailed(vkErrorText);
        m_lockWait.start();
        return;
    }
    if (down(m_cv)) {
        const int r = m_rows.proposer->GetState();
        if (r < 0) return sendError(*m_l, m_owner, "No Player Selected", 1);
        const char* nickname = m_rows.proposer->GetField(r);
        delete m_playerCV;
        m_playerCV = new PlayerCV(self(), nickname ? nickname : "");
        return;
    }
    if (down(m_clubsButton)) return toSelf<Mboard_clubs>();
    if (down(m_up)) return m_rows.scroll(1);
    if (down(m_down)) return m_rows.scroll(0);
}

void Board::onMyDiary(Message*) {
    delete m_diary;
    m_diary = new MyDiary(self());
}

void Board::onDiaryNotice(Message*) {
    delete m_diary;
    m_diary = nullptr;
    toSelf<Mboard_redosearch>();
}

void Board::onEdit(Message*) {
    if (!boardScreens.filter) {
        logStream << "Board: no filter screen in this build" << std::endl;
        return;
    }
    delete m_filter;
    m_filter = boardScreens.filter(self(), m_game->GetText(), m_proposer->GetText(),
                                   m_time->GetText(), m_skill->GetText(), m_clubFlag);
}

void Board::onFilterCancel(Message*) {
    delete m_filter;
    m_filter = nullptr;
}

void Board::onFilterSearch(Message* message) {
    auto* m = static_cast<Mbasefilter_dosearch*>(message);
    delete m_filter;
    m_filter = nullptr;
    (void)m_game->SetText(m->game.c_str());
    (void)m_proposer->SetText(m->proposer.c_str());
    (void)m_time->SetText(m->time.c_str());
    (void)m_skill->SetText(m->skill.c_str());
    m_searchKey = m->search;
    m_clubFlag = m->byClub;
    toSelf<Mboard_redosearch>();
}

void Board::onProposal(Message*) {
    if (!boardScreens.newProposal) {
        logStream << "Board: no new-proposal screen in this build" << std::endl;
        return;
    }
    delete m_newProposal;
    m_newProposal = boardScreens.newProposal(self());
}

void Board::onProposalCancel(Message* message) {
    delete m_newProposal;
    m_newProposal = nullptr;
    const String& text = static_cast<Mnewproposal_cancel*>(message)->text;
    if (text.c_str()[0] == '\0') return;
    toSelf<Mboard_redosearch>();
    sendError(*m_l, m_owner, text.c_str(), 0);
}

void Board::onClubs(Message*) {
    if (!boardScreens.clubs) {
        logStream << "Board: no competition screen in this build" << std::endl;
        return;
    }
    delete m_clubs;
    m_clubs = boardScreens.clubs(self());
}

void Board::onClubsNotice(Message*) {
    delete m_clubs;
    m_clubs = nullptr;
}

void Board::onCallBack(Message*) {
    if (param->callbackNumber.c_str()[0] == '\0') return quit("");
    delete m_callBack;
    m_callBack = new CallBack(self());
}

void Board::onCallBackCancel(Message*) {
    delete m_callBack;
    m_callBack = nullptr;
}

void Board::onCallBackEnd(Message*) {
    delete m_callBack;
    m_callBack = nullptr;
    quit("");
}

void Board::onPlayerCVOk(Message*) {
    delete m_playerCV;
    m_playerCV = nullptr;
}

void Board::onCandidateNotice(Message*) {
    delete m_candidate;
    m_candidate = nullptr;
    if (m_roomClosed) {
        // Already out, and the search behind the room has been redone.
        m_roomClosed = false;
        return;
    }
    m_busy = 2;
    if (vkLockout() < 0) return requestFailed(vkErrorText);
    m_lockWait.start();
}
