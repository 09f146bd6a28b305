/*
 * Runs the noticeboard by messages: each kind is looked up in a table and goes to one handler, or
 * is forwarded when no row matches. Most buttons only post a message back to the board, so a
 * screen opens or a search starts from that message and not inside the press. The list object
 * holds the search key and knows whether a request is running; the board owns the child screens
 * and deletes each one when its closing message arrives. Once a quit has gone to the owner, later
 * messages are dropped.
 */
#include "noticeboard/Board.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "noticeboard/CallBack.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/GameLaunch.h"
#include "noticeboard/MyDiary.h"
#include "noticeboard/PlayerCV.h"
#include "platform/clock.h"
#include "screens/Clocks.h"
#include "screens/client.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstring>

BoardScreens boardScreens;

namespace {
constexpr int32_t kBoardFid = 1;

constexpr ButtonRow kClubs{"bclcomup", {277, 361, 150, 22}, "bclcomup", "bclcomdo", "bclcombl"};
constexpr ButtonRow kDiary{"bdiarup", {303, 393, 99, 22}, "bdiarup", "bdiardo", "bdiarbl"};
constexpr ButtonRow kRefresh{"brefrup", {318, 299, 99, 22}, "bredoup", "bredodo", "bredobl"};
constexpr ButtonRow kEdit{"beditup", {39, 287, 99, 22}, "beditup", "beditdo", "beditbl"};
constexpr ButtonRow kProposal{"bpropup", {39, 315, 99, 22}, "bpropup", "bpropdo", "bpropbl"};
// The lamps are built as buttons but do not join the panel's button list, and no press is tied to
// them. State 0 is lit, state 1 is out.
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
    {kind::Mmouse_ldown, &Board::onClick},
    {kind::Mmouse_lup, &Board::onClick},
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

// The order matters: widgets are built, joined to the panel's lists, given their presses, and only
// then is the first search started. The list gets a callback so that its errors come out through
// the board's own error().
Board::Board(Address owner)
    : Screen("Board", owner, true),
      m_list("Board", kBoardFid, [this](const char* text, int kind) { error(text, kind); }) {
    DisplaySet& d = *displaySet;
    // The news page asked for from here knows the board stands beneath it.
    boardAddress = self();
    m_picture.reset(new_BitMap("noticbo"));
    m_ground.reset(new_Ground(d.full_frame, m_picture.get(), Point(0, 0)));
    (void)m_ground->Show(1);
    // Unloaded only after the ground has been shown from it. The object itself stays, since the
    // ground was given a pointer to it.
    m_picture->Unload();

    m_clubsButton.reset(buildButton(kClubs));
    m_diaryButton.reset(buildButton(kDiary));
    m_refresh.reset(buildButton(kRefresh));
    m_locker.reset(buildButton(kProposalLocker));
    m_cv.reset(buildButton(kProposalCv));
    m_edit.reset(buildButton(kEdit));
    m_proposal.reset(buildButton(kProposal));
    m_up.reset(buildButton(kProposalUp));
    m_down.reset(buildButton(kProposalDown));
    m_received.reset(buildButton(kReceived));
    m_accepted.reset(buildButton(kAccepted));
    m_game.reset(textField("gamef", Rect(23, 168, 130, 13)));
    m_proposer.reset(textField("propf", Rect(23, 200, 130, 13)));
    m_time.reset(textField("timef", Rect(23, 232, 130, 13)));
    m_skill.reset(textField("skillf", Rect(23, 264, 130, 13)));
    m_total.reset(textField("total", Rect(572, 303, 34, 13)));
    m_connectTime.reset(textField("connect_timef", Rect(9, 18, 75, 13)));
    m_serverTime.reset(textField("server_timef", Rect(9, 45, 75, 13)));
    m_list.rows.build();
    m_list.total = m_total.get();

    for (const auto* b : {&m_clubsButton, &m_diaryButton, &m_refresh, &m_locker, &m_cv, &m_edit,
                          &m_proposal, &m_up, &m_down})
        (void)buttons.append(b->get());
    for (const auto* f : {&m_game, &m_proposer, &m_time, &m_skill}) (void)fields.append(f->get());
    m_totalEntry = std::make_unique<DataEntry>(0, m_total.get());
    m_connectEntry = std::make_unique<DataEntry>(0, m_connectTime.get());
    m_serverEntry = std::make_unique<DataEntry>(0, m_serverTime.get());
    for (const auto* e : {&m_totalEntry, &m_connectEntry, &m_serverEntry})
        (void)entries.append(e->get());
    m_list.rows.enter(*this, false);

    m_common = std::make_unique<Common>();
    for (Button* b : {m_common->help, m_common->news, m_common->quit, m_common->vorn})
        (void)buttons.append(b);
    // Tested at a release in this order; quit leaves through the call-back dialog.
    onPress(m_common->quit, [this] { postSelf(kind::Mcallback); });
    onPress(m_edit.get(), [this] { postSelf(kind::Mboard_edit); });
    onBarPress(*m_common);
    onPress(m_proposal.get(), [this] { postSelf(kind::Mboard_proposal); });
    onPress(m_refresh.get(), [this] { postSelf(kind::Mboard_redosearch); });
    onPress(m_diaryButton.get(), [this] { postSelf(kind::Mboard_mydiary); });
    onPress(m_locker.get(), [this] { m_list.lockIn(); });
    // With no player to show, cvPlayer gives null and the press does nothing.
    onPress(m_cv.get(), [this] {
        if (const char* nickname = m_list.cvPlayer()) openChild(m_playerCV, nickname);
    });
    onPress(m_clubsButton.get(), [this] { postSelf(kind::Mboard_clubs); });
    onPress(m_up.get(), [this] { m_list.rows.scroll(1); });
    onPress(m_down.get(), [this] { m_list.rows.scroll(0); });

    (void)m_game->SetText("ALL");
    (void)m_proposer->SetText("ANYONE");
    (void)m_time->SetText("NOW");
    (void)m_skill->SetText("1-10");
    // Comes last because onShow draws the lamps and the board and opens the first search, so
    // everything above must be in place.
    Mshow show;
    sendSelf(show);
}

Board::~Board() {
    logStream << "~Board" << std::endl;
    // Cleared only while it still names this board; a board built later would have put its own
    // address there.
    if (boardAddress == self()) boardAddress = Address();
}

void Board::service(Message* message) {
    // Once it has quit the board is only waiting to be closed: it sends nothing more.
    if (m_quitSent) return;
    // Checked before each message is handled, so a handler already finds covered() in step with
    // whether a game has the screen.
    followScreen();
    for (const Route& route : kRoutes)
        if (route.kind == message->kind()) {
            (this->*route.handle)(message);
            return;
        }
    forward(message);
}

Button* Board::button(const char* name) const {
    return namedButton(name,
                       {{"clubs", m_clubsButton.get()},
                        {"diary", m_diaryButton.get()},
                        {"refresh", m_refresh.get()},
                        {"locker", m_locker.get()},
                        {"cv", m_cv.get()},
                        {"edit", m_edit.get()},
                        {"proposal", m_proposal.get()},
                        {"up", m_up.get()},
                        {"down", m_down.get()}},
                       m_common.get());
}

// Takes the short names listed here, not those the fields were built with: "game" here, "gamef" in
// the constructor. An unknown name gives null.
Field* Board::field(const char* name) const {
    struct Named {
        const char* name;
        Field* field;
    };
    const Named all[] = {{"game", m_game.get()},        {"proposer", m_proposer.get()},
                         {"time", m_time.get()},        {"skill", m_skill.get()},
                         {"total", m_total.get()},      {"connect", m_connectTime.get()},
                         {"server", m_serverTime.get()}};
    for (const Named& n : all)
        if (std::strcmp(n.name, name) == 0) return n.field;
    return nullptr;
}

void Board::onShow(Message*) {
    (void)m_received->SetState(1);
    (void)m_received->Render();
    (void)m_accepted->SetState(1);
    (void)m_accepted->Render();
    // Zero goes with the lamps being out; an offer or a selection sets the timer to 180.
    m_receivedTimer = m_acceptedTimer = 0;
    Render();
    // Before the search is asked for: a refused one leaves it standing.
    setCursor(kCursorWait);
    // Must agree with the four texts the constructor put in the fields. For a player "ann" the key
    // is "ann,NOW,1,10,*,*,*", which goes with NOW, 1-10, ALL and ANYONE.
    m_list.key = String((param->nickname.c_str() + std::string(",NOW,1,10,*,*,*")).c_str());
    (void)m_total->SetText("0");
    m_list.open(false);
}

void Board::onRedoSearch(Message*) {
    m_list.open(true);
}

void Board::onOpen(Message* message) {
    m_list.opened(static_cast<Aopen*>(message)->fid);
}

void Board::onNext(Message* message) {
    // An answer the list does not take as its own is passed on instead of being dropped.
    if (!m_list.next(*static_cast<Anext*>(message))) forward(message);
}

void Board::onClose(Message* message) {
    if (m_list.closedEmpty(static_cast<Aclose*>(message)->fid)) setCursor(kCursorPointer);
}

// Sets the state even when a game covers the board and leaves the drawing to followScreen, which
// renders both lamps on return. The timer is restarted, not added to: a lamp with 50 seconds left
// goes back to 180.
void Board::lampOn(Button* lamp, int32_t& timer) {
    (void)lamp->SetState(0);
    if (!covered()) (void)lamp->Render();
    timer = kLampSeconds;
}

// Acts only on a change. When a game takes the screen the first message covers the board; on later
// ones both sides agree and it returns at once, until the game gives the screen back.
void Board::followScreen() {
    const bool dark = gameHasScreen();
    if (dark == covered()) return;
    if (dark) {
        cover();
        m_received->HaltRender();
        m_accepted->HaltRender();
        return;
    }
    uncover();
    // The clocks and lamps show beside a dialog too, as they do while the board is grey.
    for (Field* clock : {m_connectTime.get(), m_serverTime.get()}) (void)clock->Render();
    for (Button* lamp : {m_received.get(), m_accepted.get()}) (void)lamp->Render();
}

void Board::onOffer(Message*) {
    lampOn(m_received.get(), m_receivedTimer);
}

void Board::onSelect(Message*) {
    lampOn(m_accepted.get(), m_acceptedTimer);
}

void Board::onLockin(Message*) {
    RoomRow row;
    if (!m_list.lockedIn(row)) return;
    openChild(m_candidate, row.id, row.game.c_str(), row.proposer.c_str(), row.time.c_str(),
              row.skill.c_str(), row.own, row.kind.c_str());
}

void Board::onLockout(Message*) {
    // The list is told whether a candidate screen is open, then the search is run again under the
    // same key.
    m_list.lockedOut(m_candidate != nullptr);
    postSelf(kind::Mboard_redosearch);
}

void Board::quit(const char* text) {
    // The first quit closes the board; a second would reach a board already deleted.
    if (m_quitSent) return;
    // Set before the send, so anything that comes back to the board during it finds the board
    // already silent.
    m_quitSent = true;
    Mboard_quit quit{String(text)};
    sendOwner(quit);
}

// If both flags are set only the first text is sent, since the second quit returns at its guard.
// On an ordinary tick the clocks are set, the lamps are counted down by the tick's length, and the
// list's own tick comes last.
void Board::onTime(Message*) {
    if (lineLost) quit("Connection to Vornakel lost - try again");
    if (serviceUnavailable) quit("The Vornakel service is not available at present");
    // A request's limit that falls on the same tick is not told: the visit is over.
    if (m_quitSent) return;
    setClocks(m_connectTime.get(), m_serverTime.get(), pc_time());
    tickLamps({Lamp{m_received.get(), &m_receivedTimer}, Lamp{m_accepted.get(), &m_acceptedTimer}},
              kTickSeconds);
    m_list.tick();
}

void Board::onError(Message* message) {
    m_list.failed(static_cast<Merror*>(message)->text.c_str());
}

// The panel goes first and the clocks are drawn after it, so they keep showing while the board is
// grey. Under a game they are left alone.
void Board::onGrey(Message* message) {
    Panel::service(message);
    if (covered()) return;
    (void)m_connectTime->Render();
    (void)m_serverTime->Render();
}

void Board::onPanel(Message* message) {
    Panel::service(message);
}

// A click that comes while a request is running is dropped, not kept for later. Mouse moves and
// keys go through onPanel and are not held back.
void Board::onClick(Message* message) {
    if (m_list.busy() == 0) Panel::service(message);
}

void Board::onMyDiary(Message*) {
    openChild(m_diary);
}

void Board::onDiaryNotice(Message*) {
    m_diary.reset();
    postSelf(kind::Mboard_redosearch);
}

void Board::onEdit(Message*) {
    if (!boardScreens.filter) {
        logStream << "Board: no filter screen in this build" << std::endl;
        return;
    }
    // The old one goes before the new one opens its channels.
    m_filter.reset();
    // The dialog starts from the texts of the search in force. The club flag goes along separately
    // because no field on the board shows it.
    m_filter.reset(boardScreens.filter(self(), m_game->GetText(), m_proposer->GetText(),
                                       m_time->GetText(), m_skill->GetText(), m_clubFlag));
}

void Board::onFilterCancel(Message*) {
    m_filter.reset();
}

// The dialog can go first because everything below is read from the message. The four texts are
// for show; the key is what the search uses, and it stays until the next filter search, so refresh
// repeats it.
void Board::onFilterSearch(Message* message) {
    auto* m = static_cast<Mbasefilter_dosearch*>(message);
    m_filter.reset();
    (void)m_game->SetText(m->game.c_str());
    (void)m_proposer->SetText(m->proposer.c_str());
    (void)m_time->SetText(m->time.c_str());
    (void)m_skill->SetText(m->skill.c_str());
    m_list.key = m->search;
    m_clubFlag = m->byClub;
    postSelf(kind::Mboard_redosearch);
}

void Board::onProposal(Message*) {
    if (!boardScreens.newProposal) {
        logStream << "Board: no new-proposal screen in this build" << std::endl;
        return;
    }
    // As with the filter, the old screen must go first: the reset below alone would build the new
    // one while the old still stood.
    m_newProposal.reset();
    m_newProposal.reset(boardScreens.newProposal(self()));
}

// An empty text only closes the screen and leaves the list as it is. Any other text is shown, and
// the search is run again.
void Board::onProposalCancel(Message* message) {
    m_newProposal.reset();
    const String& text = static_cast<Mnewproposal_cancel*>(message)->text;
    if (text.c_str()[0] == '\0') return;
    postSelf(kind::Mboard_redosearch);
    error(text.c_str(), 0);
}

void Board::onClubs(Message*) {
    if (!boardScreens.clubs) {
        logStream << "Board: no competition screen in this build" << std::endl;
        return;
    }
    m_clubs.reset();
    m_clubs.reset(boardScreens.clubs(self()));
}

// Unlike the diary's notice, this one does not repeat the search.
void Board::onClubsNotice(Message*) {
    m_clubs.reset();
}

// A player with no call-back number leaves at once with an empty text. With a number the dialog
// opens, and the board quits only on Mcallback_end; Mcallback_cancel returns to the board.
void Board::onCallBack(Message*) {
    if (param->callbackNumber.c_str()[0] == '\0') return quit("");
    openChild(m_callBack);
}

void Board::onCallBackCancel(Message*) {
    m_callBack.reset();
}

void Board::onCallBackEnd(Message*) {
    m_callBack.reset();
    quit("");
}

void Board::onPlayerCVOk(Message*) {
    m_playerCV.reset();
}

void Board::onCandidateNotice(Message*) {
    // Deleted before the list leaves the room, so no candidate screen stands over a room already
    // given up.
    m_candidate.reset();
    m_list.leaveRoom();
}
