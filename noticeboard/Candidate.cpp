/*
 * Runs the room of one proposal by message: handle looks each one up in kRoutes, then deals with
 * mouse, keys and time itself. Once on screen, the room opens three browsers, and each record
 * received asks for the next, filling the lists through addRecord. A player's action mostly takes
 * two steps: request writes a registry record and notes a pending code, and the Acreate, Aupdate
 * or Adelete answer reads that code to choose the room call. Later announcements change the rows
 * of people through setRow. One request is outstanding at a time, since the code alone says what
 * an answer belongs to. Aplay leads to launch, which keeps the room covered until Aendplay.
 */
#include "noticeboard/Candidate.h"

#include "base/log.h"
#include "base/text.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "noticeboard/GameLaunch.h"
#include "noticeboard/ParamBox.h"
#include "noticeboard/PlayerCV.h"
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
#include "ui/ListBox.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/keyboard.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
// The numbers the room opens its browsers under. Answers carry them back, so onOpen, onNext and
// onClose can tell the room's own lists from a browser opened elsewhere.
constexpr int32_t kRoomFid = 7;
constexpr int32_t kOfferFid = 8;
constexpr int32_t kParameterFid = 9;

// Each browser of the room, with the browser type whose rows it reads.
struct RoomList {
    int32_t fid;
    int32_t type;
};
// The types must agree with those passed to vkFileOpen in shown(): addRecord looks the type up
// here to fetch a record and then casts it by browser number.
constexpr RoomList kBrowsers[] = {{kRoomFid, 1}, {kOfferFid, 13}, {kParameterFid, 6}};

struct StatusName {
    char letter;
    const char* name;
};
constexpr StatusName kStatusNames[] = {
    {'A', "Accepted"}, {'R', "Rejected"}, {'P', "Pending"}, {'L', "Lurking"}};
} // namespace

// A letter outside the table gives "Unknown", never null, so the result can go straight into a
// list: 'P' gives "Pending", 'W' gives "Unknown".
const char* proposalStatusName(char letter) {
    for (const StatusName& s : kStatusNames)
        if (s.letter == letter) return s.name;
    return "Unknown";
}

// The first entry that matches wins, and handle then reports the message as dealt with. A handler
// whose message the owner must also see therefore has to call forward itself.
const Candidate::Route Candidate::kRoutes[] = {
    {kind::Aopen, &Candidate::onOpen},
    {kind::Anext, &Candidate::onNext},
    {kind::Aclose, &Candidate::onClose},
    {kind::Aarrived, &Candidate::onArrived},
    {kind::Aleft, &Candidate::onLeft},
    {kind::Aoffer, &Candidate::onOffer},
    {kind::Aselect, &Candidate::onSelect},
    {kind::Adeselect, &Candidate::onDeselect},
    {kind::Aaccept, &Candidate::onAccept},
    {kind::Areject, &Candidate::onReject},
    {kind::Aretraction, &Candidate::onRetraction},
    {kind::Aretract, &Candidate::onRetract},
    {kind::Acreate, &Candidate::onCreate},
    {kind::Aupdate, &Candidate::onUpdate},
    {kind::Adelete, &Candidate::onDelete},
    {kind::Asetparam, &Candidate::onSetParam},
    {kind::Acancel, &Candidate::onCancel},
    {kind::Awithdrawn, &Candidate::onWithdrawn},
    {kind::Astart, &Candidate::onStart},
    {kind::Aplay, &Candidate::onPlay},
    {kind::Aendplay, &Candidate::onEndPlay},
    {kind::Amessage, &Candidate::onMessage},
    {kind::Merror, &Candidate::onError},
    {kind::Alockout, &Candidate::onLockout},
    {kind::Mcandidate_join, &Candidate::onJoin},
    {kind::Mparambox_ok, &Candidate::onParamOk},
    {kind::Mparambox_cancel, &Candidate::onParamCancel},
    {kind::Mplayercv_ok, &Candidate::onPlayerCVOk},
};

// Only the first letter of gameKind is kept, and null becomes '\0', which offers no join button.
// Buttons for both modes are built whatever the mode; ownProposal decides which of them are
// listed.
Candidate::Candidate(Address owner, int32_t proposalId, const char* game, const char* proposer,
                     const char* time, const char* skill, int32_t ownProposal, const char* gameKind)
    : Dialog("Candidate", owner, true, "locker1", Point(13, 115)), m_browsers{kRoomFid, kOfferFid,
                                                                              kParameterFid},
      m_proposalId(proposalId), m_ownProposal(ownProposal), m_kind(gameKind ? gameKind[0] : '\0') {
    DisplaySet& d = *displaySet;
    Frame* frame = d.full_frame;
    m_topPicture.reset(new_BitMap("locker2"));
    m_top.reset(new_Overlay(frame, m_topPicture.get(), Point(100, 0)));
    m_start.reset(buildButton({"start", {39, 315, 99, 22}, "bstartup", "bstartdo", "bstartbl"}));
    m_accept.reset(buildButton({"accept", {247, 335, 99, 22}, "bacceup", "baccedo", "baccebl"}));
    m_reject.reset(buildButton({"reject", {247, 363, 99, 22}, "brejup", "brejdo", "brejbl"}));
    m_setup.reset(buildButton({"setup", {358, 363, 99, 22}, "bsetupup", "bsetupdo", "bsetupbl"}));
    // Challenge and join stand on the same spots as accept and reject, (247, 335) and (247, 363).
    // That works because the two pairs are never listed together.
    m_challenge.reset(
        buildButton({"challenge", {247, 335, 99, 22}, "bchalup", "bchaldo", "bchalbl"}));
    m_join.reset(buildButton({"join", {247, 363, 99, 22}, "bjoinup", "bjoindo", "bjoinbl"}));
    m_withdraw.reset(buildButton({"bwithup", {39, 287, 99, 22}, "bwithup", "bwithdo", "bwithbl"}));
    m_cv.reset(buildButton({"cv", {358, 335, 99, 22}, "bplacvup", "bplacvdo", "bplacvbl"}));
    m_noticeboard.reset(
        buildButton({"bnotiup", {302, 416, 99, 22}, "bnotiup", "bnotido", "bnotibl"}));
    m_paramUp.reset(buildButton({"yup", {177, 207, 23, 23}, "yup", "yupm", "bup"}));
    m_paramDown.reset(buildButton({"ydown", {177, 323, 23, 23}, "ydown", "ydownm", "bdown"}));
    m_playerUp.reset(buildButton({"yup", {380, 233, 23, 23}, "yup", "yupm", "bup"}));
    m_playerDown.reset(buildButton({"ydown", {380, 297, 23, 23}, "ydown", "ydownm", "bdown"}));
    auto field = [&](const char* name, Rect rect) {
        return new_Field(name, frame, rect, d.normal_font, d.text_cursor, 0);
    };
    m_message.reset(field("messagef", Rect(213, 126, 285, 13)));
    m_game.reset(field("gamef", Rect(23, 168, 130, 13)));
    m_proposer.reset(field("propf", Rect(23, 200, 130, 13)));
    m_time.reset(field("timef", Rect(23, 232, 130, 13)));
    m_skill.reset(field("skillf", Rect(23, 264, 130, 13)));
    m_names.reset(
        new_ListBox("namesb", frame, Rect(213, 152, 114, 59), d.normal_font, d.high_font));
    m_messages.reset(
        new_ListBox("messagesb", frame, Rect(332, 152, 285, 59), d.normal_font, d.high_font));
    // Row r here and row r of m_values are one parameter. Both boxes are 81 high and must be
    // filled and scrolled together.
    m_parameters.reset(new_ScrollBox("parameterlb", frame, Rect(176, 235, 97, 81), d.normal_font,
                                     d.high_font, d.hotfont, 1));
    m_values.reset(new_ScrollBox("valuelb", frame, Rect(275, 235, 97, 81), d.normal_font,
                                 d.high_font, d.normal_font, 0));
    // One person is one row across m_players, m_status and m_line, matched by index alone.
    // Whatever adds, deletes or scrolls in one must do it in all three.
    m_players.reset(new_ScrollBox("playersb", frame, Rect(407, 235, 124, 81), d.normal_font,
                                  d.high_font, d.hotfont, 1));
    m_status.reset(new_ScrollBox("statussb", frame, Rect(547, 235, 60, 81), d.normal_font,
                                 d.high_font, d.normal_font, 0));
    m_line.reset(new_ScrollBox("linesb", frame, Rect(607, 235, 12, 81), d.status_font,
                               d.status_font, d.status_font, 0));

    // The chat line is the one entry put in the ring and given the focus; chatOnEnter compares
    // focusEntry with it before sending anything.
    m_messageEntry = std::make_unique<DataEntry>(0, m_message.get());
    (void)entryRing.append(m_messageEntry.get());
    focusEntry = m_messageEntry.get();
    m_messageEntry->FocusOn();
    const std::unique_ptr<Field>* shown[4] = {&m_game, &m_proposer, &m_time, &m_skill};
    for (int i = 0; i < 4; ++i) {
        m_shown[i] = std::make_unique<DataEntry>(0, shown[i]->get());
        (void)entries.append(m_shown[i].get());
    }
    for (const auto* box : {&m_names, &m_messages}) (void)listBoxes.append(box->get());
    for (const auto* box : {&m_parameters, &m_values, &m_players, &m_status, &m_line})
        (void)scrollBoxes.append(box->get());

    buildBar();
    // Listing is what makes a button live. The proposer gets start, accept, reject and setup;
    // others get challenge, and join only for kinds 'A' and 'M'.
    if (m_ownProposal) {
        for (const auto* b : {&m_start, &m_accept, &m_reject, &m_setup})
            (void)buttons.append(b->get());
    } else {
        (void)buttons.append(m_challenge.get());
        if (m_kind == 'A' || m_kind == 'M') (void)buttons.append(m_join.get());
    }
    for (Button* b :
         {m_withdraw.get(), m_cv.get(), m_noticeboard.get(), m_paramUp.get(), m_paramDown.get(),
          m_playerUp.get(), m_playerDown.get(), m_common->help, m_common->news, m_common->vorn})
        (void)buttons.append(b);
    addPresses();
    (void)m_game->SetText(game ? game : "");
    (void)m_proposer->SetText(proposer ? proposer : "");
    (void)m_time->SetText(time ? time : "");
    (void)m_skill->SetText(skill ? skill : "");
    finishBare();
}

// In the order they are tested at a release, the bar's first. Those of the other mode are
// never listed, so never down.
void Candidate::addPresses() {
    onBarPress(*m_common);
    // Starting writes no registry record and so sets no pending code. The room goes on when Astart
    // reaches onStart.
    onPress(m_start.get(), [this] {
        if (vkStart() < 0) failed(vkErrorText);
    });
    onPress(m_accept.get(), [this] { acceptOrReject(true); });
    onPress(m_reject.get(), [this] { acceptOrReject(false); });
    // The nickname comes from the selected row, so with nothing selected no panel is opened.
    onPress(m_cv.get(), [this] {
        const char* nickname = selectedPlayer();
        if (!nickname) return error("Select a Player");
        openChild(m_playerCV, nickname);
    });
    onPress(m_challenge.get(), [this] { challenge(); });
    onPress(m_withdraw.get(), [this] { withdraw(); });
    onPress(m_setup.get(), [this] { setUp(); });
    onPress(m_noticeboard.get(), kind::Mcandidate_notice);
    // Joining is posted to the room itself and comes back through kRoutes to onJoin, rather than
    // being carried out during the press.
    onPress(m_join.get(), [this] { postSelf(kind::Mcandidate_join); });
    // Takes all the boxes of one table at once so that their rows stay level. The up buttons pass
    // option 1, the down buttons 0.
    auto scroll = [](std::initializer_list<ScrollBox*> boxes, int option) {
        for (ScrollBox* box : boxes) (void)box->Scroll(option);
    };
    onPress(m_playerUp.get(), [this, scroll] {
        scroll({m_players.get(), m_status.get(), m_line.get()}, 1);
    });
    onPress(m_playerDown.get(), [this, scroll] {
        scroll({m_players.get(), m_status.get(), m_line.get()}, 0);
    });
    onPress(m_paramUp.get(), [this, scroll] { scroll({m_parameters.get(), m_values.get()}, 1); });
    onPress(m_paramDown.get(), [this, scroll] { scroll({m_parameters.get(), m_values.get()}, 0); });
}

// The body runs before any member is destroyed, so the screen flag and the bar are dealt with
// while the widgets still exist.
Candidate::~Candidate() {
    traceGone();
    // The blackout goes with the room, and the screen with it.
    if (covered()) setGameHasScreen(false);
    // The bar goes before the panels opened from the room, which the members cannot say: it is
    // the frame's.
    m_common.reset();
}

// Returns true when the message ends here. Routed kinds always do; a mouse message does only while
// a player's request is pending, and keys and time never do.
bool Candidate::handle(Message* message) {
    for (const Route& route : kRoutes)
        if (route.kind == message->kind()) {
            (this->*route.handle)(message);
            return true;
        }
    switch (message->kind()) {
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        // Clicks wait for the answer to a registry request.
        return pending() != kPendingNone;
    // The key is passed on even when it has just sent a chat line.
    case kind::Mkey:
        // No chat line is sent from the dark.
        if (!covered()) chatOnEnter(static_cast<Mkey*>(message)->key);
        return false;
    // A true tick means the outstanding request has waited too long; failed then clears it, so
    // that clicks work again.
    case kind::Mtime:
        // Then on to the owner, whose clocks it drives.
        if (m_request.tick()) failed(vkTextTimedOut);
        return false;
    default:
        return false;
    }
}

// Finds a button whether or not it is listed in this mode; listed() tells whether it is on offer.
// The names here are not always those the buttons were built with: "withdraw" was built as
// "bwithup".
Button* Candidate::button(const char* name) const {
    return namedButton(name,
                       {{"start", m_start.get()},
                        {"accept", m_accept.get()},
                        {"reject", m_reject.get()},
                        {"setup", m_setup.get()},
                        {"challenge", m_challenge.get()},
                        {"join", m_join.get()},
                        {"withdraw", m_withdraw.get()},
                        {"cv", m_cv.get()},
                        {"noticeboard", m_noticeboard.get()},
                        {"paramup", m_paramUp.get()},
                        {"paramdown", m_paramDown.get()},
                        {"playerup", m_playerUp.get()},
                        {"playerdown", m_playerDown.get()}},
                       m_common.get());
}

// An unknown name gives null. The name itself must not be null, as it goes straight to strcmp.
Field* Candidate::field(const char* name) const {
    if (std::strcmp(name, "message") == 0) return m_message.get();
    if (std::strcmp(name, "game") == 0) return m_game.get();
    if (std::strcmp(name, "proposer") == 0) return m_proposer.get();
    if (std::strcmp(name, "time") == 0) return m_time.get();
    if (std::strcmp(name, "skill") == 0) return m_skill.get();
    return nullptr;
}

ScrollBox* Candidate::list(const char* name) const {
    if (std::strcmp(name, "parameters") == 0) return m_parameters.get();
    if (std::strcmp(name, "values") == 0) return m_values.get();
    if (std::strcmp(name, "players") == 0) return m_players.get();
    if (std::strcmp(name, "status") == 0) return m_status.get();
    if (std::strcmp(name, "line") == 0) return m_line.get();
    return nullptr;
}

// Compares addresses, not names: both up buttons are built as "yup" and could not be told apart
// otherwise.
bool Candidate::listed(const Button* b) const {
    for (int32_t i = 0; i < buttons.count(); ++i)
        if (buttons.at(i) == b) return true;
    return false;
}

bool Candidate::isMe(const char* nickname) const {
    return nickname && std::strcmp(nickname, param->nickname.c_str()) == 0;
}

// Null when no row is selected; callers test for it before they write a record or open a panel.
const char* Candidate::selectedPlayer() const {
    const int r = m_players->GetState();
    return r < 0 ? nullptr : m_players->GetField(r);
}

// A null nickname is looked up as an empty one. The index found in m_players serves for m_status
// and m_line too.
int Candidate::rowOf(const char* nickname) const {
    return m_players->Find(nickname ? nickname : "");
}

// Sets the row's status (and its line unless keepLine), or appends a row for the nickname.
void Candidate::setRow(const char* nickname, const char* status, const char* line, bool keepLine) {
    // A null status means "leave the status alone" and is meant for a row that exists. Callers
    // passing null check rowOf first, because a new row hands status to AddField as it is.
    const int r = rowOf(nickname);
    // A new row takes the line even when keepLine is set, so that the three boxes grow together.
    if (r < 0) {
        (void)m_players->AddField(nickname);
        (void)m_status->AddField(status);
        (void)m_line->AddField(line);
        return;
    }
    if (status) (void)m_status->SetField(r, status);
    if (!keepLine) (void)m_line->SetField(r, line);
}

// The common end of every refusal, error message and timeout. The request is finished before the
// text is shown, so the room is no longer waiting whatever the player does next.
void Candidate::failed(const char* text) {
    m_request.finish();
    setCursor(kCursorPointer);
    error(text);
}

// The registry call has already been made, as the caller's argument; result is what it returned. A
// negative one leaves nothing pending, otherwise code stays until the answer arrives.
void Candidate::request(uint8_t code, int result) {
    if (result < 0) return failed(vkErrorText);
    m_request.start(code);
}

// The second step ends the request whether or not the room call was accepted. What the call brings
// about is learnt from later announcements such as Aaccept or Asetparam.
void Candidate::roomRequest(int result) {
    m_request.finish();
    if (result < 0) failed(vkErrorText);
}

void Candidate::shown() {
    // Beside the frame's picture; no widget stands on it.
    (void)m_top->Show(1);
    m_request.finish();
    setCursor(kCursorWait);
    // Sixteen bytes hold any 32-bit id: the longest, -2147483648, takes 11 characters and the
    // terminator.
    char id[16];
    std::snprintf(id, sizeof id, "%ld", long(m_proposalId));
    const int room = vkFileOpen(1, kRoomFid, id, "");
    // A refusal does not stop the other browsers from being tried. It is reported once, after all
    // three calls, instead of a dialog for each.
    const char* refusal = room < 0 ? vkErrorText : nullptr;
    const int offers = vkFileOpen(13, kOfferFid, id, "");
    if (!refusal && offers < 0) refusal = vkErrorText;
    const int parameters = vkFileOpen(6, kParameterFid, "proposal", id);
    if (!refusal && parameters < 0) refusal = vkErrorText;
    if (refusal) return failed(refusal);
    // The first reading of the room: no request of the player's, so clicks go on.
    m_request.start(kPendingNone);
}

// The first record is asked for whichever browser has opened, but a refusal is reported only for
// the room's own three.
void Candidate::onOpen(Message* message) {
    const int32_t fid = static_cast<Aopen*>(message)->fid;
    if (vkFileNext(fid) < 0 && (fid == kRoomFid || fid == kOfferFid || fid == kParameterFid))
        failed(vkErrorText);
}

// Adds one record to its list and asks for the next, so each browser reads itself to the end
// through onNext. The room and offer browsers answer independently and may both name one person,
// in either order.
void Candidate::addRecord(int32_t fid, int32_t handle) {
    int32_t type = -1;
    for (const RoomList& b : kBrowsers)
        if (b.fid == fid) type = b.type;
    // With no record to read the browser is closed and the reading stops there, as no further
    // record is asked for.
    const void* record = browserRecord(fid, type, handle);
    if (!record) {
        (void)vkFileClose(fid);
        return failed("Unexpected record from the service");
    }
    char text[8];
    if (fid == kRoomFid) {
        // Being in the room sets the line to "I", but a status already shown stays. If an offer
        // put ann in as "Pending" with "O", her room record makes that "Pending" with "I".
        const user& u = *static_cast<const user*>(record);
        const std::string nickname = recordText(u.nickname);
        if (rowOf(nickname.c_str()) >= 0)
            setRow(nickname.c_str(), nullptr, "I", false);
        else
            setRow(nickname.c_str(), proposalStatusName(u.status), "I", false);
    } else if (fid == kOfferFid) {
        // The offer decides the status, while an existing line is kept. If ann came first from the
        // room with "I", her pending offer changes only the status; o.online is used only when she
        // has no row yet.
        const offer& o = *static_cast<const offer*>(record);
        std::snprintf(text, sizeof text, "%c", o.online);
        setRow(recordText(o.player).c_str(), proposalStatusName(o.status), text, true);
    } else {
        // Name and value are appended together, which is what lets onSetParam use the row of the
        // one to change the other.
        const parameter& p = *static_cast<const parameter*>(record);
        (void)m_parameters->AddField(recordText(p.name).c_str());
        (void)m_values->AddField(recordText(p.value).c_str());
    }
    if (vkFileNext(fid) < 0) failed(vkErrorText);
}

void Candidate::onNext(Message* message) {
    auto* m = static_cast<Anext*>(message);
    // Records of other browsers belong to whoever opened them and are passed on untouched.
    if (m->fid != kRoomFid && m->fid != kOfferFid && m->fid != kParameterFid)
        return forward(message);
    setCursor(kCursorPointer);
    // The first answer from any of the three ends the opening request; the remaining rows arrive
    // without one. A request of the player's has another code and is left waiting.
    if (m_request.waitingFor(kPendingNone)) m_request.finish();
    // Record 0 marks the end of the list, so no further record is asked for.
    if (m->record == 0) return;
    addRecord(m->fid, m->record);
}

// Closings of the room's own browsers stop here; the others are passed on.
void Candidate::onClose(Message* message) {
    const int32_t fid = static_cast<Aclose*>(message)->fid;
    if (fid != kRoomFid && fid != kOfferFid && fid != kParameterFid) forward(message);
}

// Someone who left after making an offer still has a row, so only the line goes back to "I". A
// newcomer starts as "Lurking".
void Candidate::onArrived(Message* message) {
    const char* nickname = static_cast<Aarrived*>(message)->nick.c_str();
    if (rowOf(nickname) >= 0)
        setRow(nickname, nullptr, "I", false);
    else
        setRow(nickname, "Lurking", "I", false);
}

// Someone without an offer vanishes from the lists on leaving. With any other status the row stays
// and is marked "O", so a pending candidate can still be accepted or rejected.
void Candidate::onLeft(Message* message) {
    const int r = rowOf(static_cast<Aleft*>(message)->nick.c_str());
    if (r < 0) return;
    const char* status = m_status->GetField(r);
    if (status && std::strcmp(status, "Lurking") == 0) {
        // The same row goes from all three boxes; leaving one out would put later statuses beside
        // the wrong names.
        for (ScrollBox* box : {m_players.get(), m_status.get(), m_line.get()})
            (void)box->DeleteField(r);
        return;
    }
    (void)m_line->SetField(r, "O");
}

// The "I" counts only if a new row is made, as keepLine is true. The proposer's owner hears of the
// offer too; a candidate's does not.
void Candidate::onOffer(Message* message) {
    auto* m = static_cast<Aoffer*>(message);
    if (m->pid != m_proposalId) return forward(message);
    setRow(m->nick.c_str(), "Pending", "I", true);
    if (m_ownProposal) forward(message);
}

// Rows change for anyone selected, but the owner is told only when it is this player. Selections
// for other proposals are passed on.
void Candidate::onSelect(Message* message) {
    auto* m = static_cast<Aselect*>(message);
    if (m->pid != m_proposalId) return forward(message);
    setRow(m->nick.c_str(), "Accepted", "O", true);
    if (isMe(m->nick.c_str())) forward(message);
}

// Unlike a selection, a deselection for another proposal is dropped, and this player gets no
// message about his own.
void Candidate::onDeselect(Message* message) {
    auto* m = static_cast<Adeselect*>(message);
    if (m->pid == m_proposalId) setRow(m->nick.c_str(), "Rejected", "O", true);
}

// Everyone in the room sees the new status; only the player concerned also gets the message.
void Candidate::onAccept(Message* message) {
    auto* m = static_cast<Aaccept*>(message);
    if (m->pid != m_proposalId) return;
    setRow(m->nick.c_str(), "Accepted", "O", true);
    if (isMe(m->nick.c_str())) error("Your offer to play has been accepted", 0);
}

void Candidate::onReject(Message* message) {
    auto* m = static_cast<Areject*>(message);
    if (m->pid != m_proposalId) return;
    setRow(m->nick.c_str(), "Rejected", "I", true);
    if (isMe(m->nick.c_str())) error("Your offer to play has been rejected", 0);
}

// The row returns to "Lurking" instead of being deleted. That status is also what makes onLeft
// remove the row when the person goes.
void Candidate::onRetraction(Message* message) {
    auto* m = static_cast<Aretraction*>(message);
    if (m->pid != m_proposalId) return;
    m_request.finish();
    setCursor(kCursorPointer);
    const int r = rowOf(m->nick.c_str());
    if (r >= 0) (void)m_status->SetField(r, "Lurking");
}

void Candidate::onRetract(Message*) {
    m_request.finish();
}

// The answer is not asked what was created; the pending code tells an offer from a chat line.
void Candidate::onCreate(Message*) {
    setCursor(kCursorPointer);
    switch (pending()) {
    case kPendingOffer:
        return roomRequest(vkOffer(m_proposalId));
    // The text is handed to the room before the field is cleared, and the field is cleared even if
    // the call is refused.
    case kPendingChat: {
        const int result = vkMessage(param->nickname.c_str(), m_message->GetText());
        (void)m_message->Clear();
        return roomRequest(result);
    }
    default:
        logStream << "Candidate:service:Acreate unexpected case" << std::endl;
        return;
    }
}

void Candidate::onUpdate(Message* message) {
    setCursor(kCursorPointer);
    const int32_t handle = static_cast<Aupdate*>(message)->record;
    switch (pending()) {
    // m_cancelSent is set only when the room took the cancel; onLockout uses it to tell the
    // proposer's own cancel from another closing.
    case kPendingCancel: {
        const int result = vkCancel();
        m_cancelSent = result >= 0;
        return roomRequest(result);
    }
    case kPendingAccept:
    case kPendingReject: {
        // The player the offer record names, whatever line is selected by now.
        const offer* o = recordTable().find<offer>(handle);
        // m_acceptee, noted by offerStatus when the record was written, stands in when the offer
        // is not in the table.
        const std::string nickname = o ? recordText(o->player) : std::string(m_acceptee.c_str());
        // The pending code is read while the argument is worked out, before roomRequest finishes
        // the request and clears it.
        return roomRequest(pending() == kPendingAccept ? vkAccept(m_proposalId, nickname.c_str())
                                                       : vkReject(m_proposalId, nickname.c_str()));
    }
    case kPendingParameter: {
        // Name and value come from the record alone. Nothing is kept to fall back on, so a missing
        // record ends the request with an error.
        const parameter* p = recordTable().find<parameter>(handle);
        if (!p) return failed("Unexpected record from the service");
        return roomRequest(vkSetParam(recordText(p->name).c_str(), recordText(p->value).c_str()));
    }
    default:
        logStream << "Proposer:service:Aupdate unexpected case" << std::endl;
        return;
    }
}

// Deleting is used here only to take back an offer, so any other pending code is logged and
// nothing is sent.
void Candidate::onDelete(Message*) {
    setCursor(kCursorPointer);
    if (pending() != kPendingRetract) {
        logStream << "Candidate:service:Adelete unexpected case" << std::endl;
        return;
    }
    roomRequest(vkRetract(m_proposalId));
}

// The list changes here, on the service's announcement, and not when the player presses ok in the
// parameter box. The proposer thus sees the value the room has taken.
void Candidate::onSetParam(Message* message) {
    auto* m = static_cast<Asetparam*>(message);
    const int r = m_parameters->Find(m->name.c_str());
    if (r < 0) {
        logStream << "Candidate::Service Unexpected case in Asetparam" << std::endl;
        return;
    }
    (void)m_values->SetField(r, m->value.c_str());
}

void Candidate::tellCancelled() {
    // The service may announce a cancel more than one way; the player hears of it once.
    if (m_toldCancelled) return;
    // Set before the message is shown, so a second announcement finds it already set.
    m_toldCancelled = true;
    error(m_ownProposal ? "Game has been cancelled by you"
                        : "This game has been cancelled by the proposer",
          0);
}

void Candidate::onCancel(Message*) {
    // Everyone in the room hears the cancel, the candidates as much as the proposer.
    tellCancelled();
}

// Only candidates are told here; the proposer hears of his own withdrawal through Acancel or the
// lock-out.
void Candidate::onWithdrawn(Message*) {
    if (!m_ownProposal) tellCancelled();
}

void Candidate::onLockout(Message* message) {
    // The service has closed the room under us: nothing asked here can be answered any more,
    // and the opener must leave it without asking to.
    m_closed = true;
    m_request.finish();
    setCursor(kCursorPointer);
    // A candidate is told of a cancel at any lock-out, the proposer only when his own cancel had
    // gone out. The owner gets the message last, when closed() is already true and the buttons are
    // trimmed.
    if (!m_ownProposal || m_cancelSent) tellCancelled();
    keepLastingButtons();
    forward(message);
}

// Runs on Astart, the step after the start button's vkStart; the game itself is launched only when
// Aplay arrives.
void Candidate::onStart(Message*) {
    if (vkPlay(int8_t(m_kind)) < 0) failed(vkErrorText);
}

// Joining skips offer and acceptance and asks for play directly, with the same call as onStart.
void Candidate::onJoin(Message*) {
    if (vkPlay(int8_t(m_kind)) < 0) failed(vkErrorText);
}

// Finds the game by the title shown in the room, then splits its path at the last backslash:
// "C:\games\chess.exe" gives directory "C:\games" and program "chess.exe".
void Candidate::launch() {
    const GameEntry key(m_game->GetText(), "");
    const int32_t index = param->games.find(key);
    const GameEntry* entry = index < 0 ? nullptr : param->games.at(index);
    if (!entry) return error("Game not found");
    std::string parameters;
    // Values go in list order without their names, each followed by a space: "5" and "10" become
    // "5 10 ". The order of the rows is therefore part of what the game receives.
    for (int i = 0; i < m_values->GetCount(); ++i) {
        const char* value = m_values->GetField(i);
        parameters += value ? value : "";
        parameters += ' ';
    }
    const std::string path = entry->path.c_str();
    const size_t cut = path.rfind('\\');
    // The directory must fit its buffer; nothing runs when it does not.
    if (cut == std::string::npos || cut >= kGameDirectory) return error("Cannot run game");
    const std::string directory = path.substr(0, cut);
    const std::string program = path.substr(cut + 1);
    // The old overlay must be gone before the new one is built; assignment alone would build the
    // new one first.
    m_blackout.reset();
    m_blackout = std::make_unique<Overlay>(displaySet->full_frame, Rect(0, 0, 640, 480));
    (void)m_blackout->Show(1);
    darken(true);
    // The room is already black and covered by now. If the launch fails, the overlay is hidden
    // first and the room uncovered after it, so the error appears on the restored room.
    const int r = launchGame(directory.c_str(), program.c_str(), parameters.c_str(), m_kind);
    if (r >= 0) return;
    (void)m_blackout->Show(0);
    darken(false);
    error("Cannot run game");
}

// Dark sets the flag and covers the room; light clears the flag before uncovering, so that the
// room can draw again. A trim of the buttons put off meanwhile is made last.
void Candidate::darken(bool dark) {
    // Nothing of the room, nor of the screens under it, draws on the game's dark screen; the
    // room is drawn again as it is now once the screen saved before the launch is back.
    setGameHasScreen(dark);
    if (dark) return cover();
    uncover();
    // The flag is cleared first and the room is uncovered by now, so this call does the trim
    // instead of putting it off again.
    if (m_trimWhenLit) {
        m_trimWhenLit = false;
        keepLastingButtons();
    }
}

void Candidate::onPlay(Message*) {
    launch();
}

// Guarded twice, because the message may find no blackout ever made, or a room already uncovered
// after a failed launch. The screen comes back before the trim, which would otherwise only be put
// off.
void Candidate::onEndPlay(Message*) {
    m_request.finish();
    if (m_blackout) (void)m_blackout->Show(0);
    if (covered()) darken(false);
    keepLastingButtons();
}

void Candidate::keepLastingButtons() {
    // In the dark the buttons that go must still be seen to go grey: once the screen is back.
    if (covered()) {
        m_trimWhenLit = true;
        return;
    }
    // While a dialog greys the room every listed button is drawn grey already, and the
    // restore brings up those still listed: drawing them now would paint over the dialog.
    if (!greyed())
        for (int32_t i = 0; i < buttons.count(); ++i) (void)buttons.at(i)->SetState(2);
    // Start, accept, reject, setup, challenge, join and withdraw drop out here for good, as
    // nothing lists them again. The buttons themselves live on as members.
    buttons.clear();
    for (Button* b :
         {m_noticeboard.get(), m_cv.get(), m_paramUp.get(), m_paramDown.get(), m_playerUp.get(),
          m_playerDown.get(), m_common->help, m_common->vorn, m_common->news}) {
        (void)buttons.append(b);
        if (!greyed()) (void)b->SetState(0);
    }
}

// Both lists scroll by one and the newest line overwrites the last row, so name and text stay side
// by side and the number of rows does not grow.
void Candidate::onMessage(Message* message) {
    auto* m = static_cast<Amessage*>(message);
    (void)m_names->Scroll(0);
    (void)m_messages->Scroll(0);
    (void)m_names->SetField(m_names->GetCount() - 1, m->nick.c_str());
    (void)m_messages->SetField(m_messages->GetCount() - 1, m->text.c_str());
}

void Candidate::onError(Message* message) {
    failed(static_cast<Merror*>(message)->text.c_str());
}

// Sends nothing unless Enter is pressed with the chat line in focus and some text in it. This step
// only writes the chat record; onCreate passes the line to the room.
void Candidate::chatOnEnter(int key) {
    // A chat line waits while another request is outstanding: its answer would be taken for
    // the chat's and the other request lost.
    if (key != kKeyEnter || focusEntry != m_messageEntry.get() || !m_message->GetText()[0] ||
        pending() != kPendingNone)
        return;
    chat record;
    // Clears the whole record first, so that any field not filled in below goes out as zero.
    std::memset(&record, 0, sizeof record);
    record.proposal = m_proposalId;
    copyText(record.message, m_message->GetText());
    copyText(record.player, param->nickname);
    request(kPendingChat, vkCreate(RECORD_chat, &record));
}

// Needs a selected player, which acceptOrReject has checked. The name is kept in m_acceptee
// because the selection may have moved by the time onUpdate answers.
void Candidate::offerStatus(char status) {
    const char* nickname = selectedPlayer();
    offer record;
    std::memset(&record, 0, sizeof record);
    record.proposal = m_proposalId;
    copyText(record.player, nickname);
    record.type = 'P';
    record.status = status;
    m_acceptee = String(nickname);
    setCursor(kCursorWait);
    request(status == 'A' ? kPendingAccept : kPendingReject, vkUpdate(RECORD_offer, &record));
}

// The proposer can be in the list of people himself, so his own row is refused as well as an empty
// selection.
void Candidate::acceptOrReject(bool accept) {
    const char* nickname = selectedPlayer();
    if (!nickname)
        return error(accept ? "Select a nickname before pressing this button" : "Select a player");
    if (isMe(nickname))
        return error(accept ? "You cannot accept yourself" : "You cannot reject yourself");
    offerStatus(accept ? 'A' : 'R');
}

namespace {
// The player's own offer on proposal: what a challenge creates and a retraction deletes.
offer ownOffer(int32_t proposal) {
    offer record;
    std::memset(&record, 0, sizeof record);
    record.proposal = proposal;
    copyText(record.player, param->nickname);
    record.type = 'P';
    return record;
}
} // namespace

// Only the registry is written here; onCreate sends vkOffer once it has answered.
void Candidate::challenge() {
    setCursor(kCursorWait);
    offer record = ownOffer(m_proposalId);
    request(kPendingOffer, vkCreate(RECORD_offer, &record));
}

// The proposer marks the proposal 'W', and onUpdate then cancels the room. A candidate deletes his
// own offer, and onDelete then retracts it.
void Candidate::withdraw() {
    setCursor(kCursorWait);
    if (m_ownProposal) {
        proposal record;
        std::memset(&record, 0, sizeof record);
        record.id = m_proposalId;
        record.status = 'W';
        return request(kPendingCancel, vkUpdate(RECORD_proposal, &record));
    }
    offer record = ownOffer(m_proposalId);
    request(kPendingRetract, vkDelete(RECORD_offer, &record));
}

// The selected row must outlast the box: onParamOk reads the parameter's name from it again, as it
// takes only the value from the message.
void Candidate::setUp() {
    const int r = m_parameters->GetState();
    if (r < 0) return error("Select a Parameter");
    const char* name = m_parameters->GetField(r);
    openChild(m_paramBox, m_game->GetText(), name ? name : "");
}

void Candidate::onParamOk(Message* message) {
    // The value is taken out of the message before the box is destroyed, and the request goes out
    // after the box has gone.
    const String value = static_cast<Mparambox_ok*>(message)->value;
    m_paramBox.reset();
    const int r = m_parameters->GetState();
    const char* name = r < 0 ? nullptr : m_parameters->GetField(r);
    // The selection is tested again because it is read anew here, and no record is written without
    // a name.
    if (!name) return error("Select a Parameter");
    parameter record;
    std::memset(&record, 0, sizeof record);
    record.proposal = m_proposalId;
    copyText(record.name, name);
    copyText(record.value, value);
    request(kPendingParameter, vkUpdate(RECORD_parameter, &record));
}

void Candidate::onParamCancel(Message*) {
    m_paramBox.reset();
}

void Candidate::onPlayerCVOk(Message*) {
    m_playerCV.reset();
}
