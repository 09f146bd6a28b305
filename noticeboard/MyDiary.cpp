#include "noticeboard/MyDiary.h"

#include "base/log.h"
#include "config/Param.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "noticeboard/Candidate.h"
#include "noticeboard/PlayerCV.h"
#include "screens/Boot.h"
#include "screens/client.h"
#include "service/Browser.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Overlay.h"
#include "ui/ScrollBox.h"
#include "ui/loaders.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int32_t kDiaryFid = 11;
constexpr int32_t kDiaryProposalBrowser = 14;

constexpr ButtonRow kRedo{"redo", {318, 299, 99, 22}, "bredoup", "bredodo", "bredobl"};
constexpr ButtonRow kDiaryLocker{"locker", {209, 299, 99, 22}, "blockup", "blockdo", "blockbl"};
constexpr ButtonRow kDiaryCv{"cv", {427, 299, 99, 22}, "bplacvup", "bplacvdo", "bplacvbl"};
constexpr ButtonRow kNotice{"edit", {39, 287, 99, 22}, "bnotiup", "bnotido", "bnotibl"};
constexpr ButtonRow kDetails{"mydetails", {20, 315, 150, 22}, "bchdeup", "bchdedo", "bchdebl"};
constexpr ButtonRow kDiaryUp{"yup", {175, 169, 23, 23}, "yup", "yupm", "bup"};
constexpr ButtonRow kDiaryDown{"ydown", {175, 290, 23, 23}, "ydown", "ydownm", "bdown"};
} // namespace

MyDiary::MyDiary(Address owner) : Screen("MyDiary", owner, true) {
    DisplaySet& d = *displaySet;
    m_picture = new_BitMap("mydiary");
    m_overlay = new_Overlay(d.full_frame, m_picture, Point(0, 127));
    m_redo = buildButton(kRedo);
    m_locker = buildButton(kDiaryLocker);
    m_cv = buildButton(kDiaryCv);
    m_notice = buildButton(kNotice);
    m_details = buildButton(kDetails);
    m_up = buildButton(kDiaryUp);
    m_down = buildButton(kDiaryDown);
    m_total =
        new_Field("total", d.full_frame, Rect(572, 303, 34, 13), d.normal_font, d.text_cursor, 0);
    m_rows.build();
    for (Button* b : {m_redo, m_locker, m_cv, m_notice, m_details, m_up, m_down})
        (void)buttons.append(b);
    (void)fields.append(m_total);
    m_rows.enter(*this, true);
    m_common = new Common;
    for (Button* b : {m_common->help, m_common->news, m_common->vorn}) (void)buttons.append(b);
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

MyDiary::~MyDiary() {
    logStream << "~MyDiary" << std::endl;
    delete m_picture;
    for (Button* b : {m_notice, m_details, m_redo, m_cv, m_locker, m_up, m_down}) delete b;
    delete m_total;
    m_rows.destroy();
    delete m_common;
    delete m_register;
    delete m_playerCV;
    delete m_candidate;
    (void)m_overlay->Show(0);
    delete m_overlay;
    (void)vkFileClose(kDiaryFid);
    setCursor(kCursorPointer);
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void MyDiary::stop() {
    closeChannels("MyDiary::stop()");
}

Button* MyDiary::button(const char* name) const {
    struct Named {
        const char* name;
        Button* button;
    };
    const Named all[] = {
        {"redo", m_redo},         {"locker", m_locker},     {"cv", m_cv},
        {"notice", m_notice},     {"details", m_details},   {"up", m_up},
        {"down", m_down},         {"help", m_common->help}, {"news", m_common->news},
        {"vorn", m_common->vorn}, {"quit", m_common->quit}};
    for (const Named& n : all)
        if (std::strcmp(n.name, name) == 0) return n.button;
    return nullptr;
}

void MyDiary::show() {
    (void)m_overlay->Show(1);
    Render();
    setCursor(kCursorWait);
    m_searchKey = String((std::string(param->nickname.c_str()) + ",MYDIARY").c_str());
    openSearch(false);
}

void MyDiary::openSearch(bool redo) {
    if (vkFileOpen(kDiaryProposalBrowser, kDiaryFid, "", m_searchKey.c_str()) < 0) {
        const SearchFailure failure = searchFailure(vkErrorText);
        sendError(*m_l, m_owner, failure.text, failure.kind);
        return;
    }
    m_searchWait.start();
    if (!redo) return;
    setCursor(kCursorWait);
    (void)m_total->SetText("0");
    m_rows.clear();
}

void MyDiary::endSearch(const char* text, int kind) {
    m_searchWait.stop();
    setCursor(kCursorPointer);
    sendError(*m_l, m_owner, text, kind);
}

void MyDiary::next(Message* message) {
    auto* m = static_cast<Anext*>(message);
    if (m->fid != kDiaryFid) return forward(message);
    m_searchWait.stop();
    setCursor(kCursorPointer);
    if (m->record == 0) return;
    const auto* record =
        static_cast<const proposal*>(browserRecord(kDiaryFid, kDiaryProposalBrowser, m->record));
    if (!record) {
        (void)vkFileClose(kDiaryFid);
        return endSearch("Unexpected record from the service", 2);
    }
    m_rows.append(*record);
    if (vkFileNext(kDiaryFid) < 0) endSearch(vkErrorText, 1);
    char text[16];
    std::snprintf(text, sizeof text, "%d", m_rows.game->GetCount());
    (void)m_total->SetText(text);
}

void MyDiary::lockedIn() {
    m_lockWait.stop();
    m_busy = 0;
    m_roomClosed = false;
    const int r = m_rows.game->GetState();
    if (r < 0) {
        logStream << "MyDiary: lock-in with no row selected" << std::endl;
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

void MyDiary::requestFailed(const char* text) {
    m_lockWait.stop();
    m_busy = 0;
    setCursor(kCursorPointer);
    sendError(*m_l, m_owner, text, 1);
}

void MyDiary::clicked() {
    auto down = [](Button* b) { return b->GetState() == 1; };
    if (down(m_notice)) {
        Mmydiary_notice notice;
        return sendOwner(notice);
    }
    if (down(m_redo)) {
        Mmydiary_redosearch redo;
        return sendSelf(redo);
    }
    if (down(m_details)) {
        Mmydiary_mydetails details;
        return sendSelf(details);
    }
    if (down(m_locker)) {
        const int r = m_rows.game->GetState();
        if (r < 0) return sendError(*m_l, m_owner, "No Game Selected", 1);
        m_busy = 1;
        if (vkLockin(m_rows.idAt(r)) < 0) return requestFailed(vkErrorText);
        return m_lockWait.start();
    }
    if (down(m_cv)) {
        const int r = m_rows.proposer->GetState();
        if (r < 0) return sendError(*m_l, m_owner, "No Player Selected", 1);
        const char* nickname = m_rows.proposer->GetField(r);
        delete m_playerCV;
        m_playerCV = new PlayerCV(self(), nickname ? nickname : "");
        return;
    }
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
    if (down(m_up)) return m_rows.scroll(1);
    if (down(m_down)) return m_rows.scroll(0);
}

void MyDiary::tick() {
    if (m_searchWait.tick()) endSearch(vkTextTimedOut, 1);
    if (m_lockWait.tick()) requestFailed(vkTextTimedOut);
}

void MyDiary::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        show();
        break;
    case kind::Mmydiary_redosearch:
        openSearch(true);
        break;
    case kind::Aopen: {
        const int32_t fid = static_cast<Aopen*>(message)->fid;
        if (vkFileNext(fid) < 0 && fid == kDiaryFid) endSearch(vkErrorText, 1);
        break;
    }
    case kind::Anext:
        next(message);
        break;
    case kind::Aclose:
        if (static_cast<Aclose*>(message)->fid == kDiaryFid && m_rows.game->GetCount() == 0) {
            m_searchWait.stop();
            (void)m_total->SetText("0");
        }
        break;
    case kind::Alockin:
        lockedIn();
        break;
    case kind::Alockout: {
        m_lockWait.stop();
        m_busy = 0;
        // While the room is still open this is the service closing it: the way back then
        // asks for nothing.
        if (m_candidate) m_roomClosed = true;
        Mmydiary_redosearch redo;
        sendSelf(redo);
        break;
    }
    case kind::Mcandidate_notice:
        delete m_candidate;
        m_candidate = nullptr;
        if (m_roomClosed) {
            m_roomClosed = false;
            break;
        }
        m_busy = 2;
        if (vkLockout() < 0)
            requestFailed(vkErrorText);
        else
            m_lockWait.start();
        break;
    case kind::Mmydiary_mydetails:
        if (!bootScreens.registration) {
            logStream << "MyDiary: no registration screen in this build" << std::endl;
            break;
        }
        delete m_register;
        m_register = bootScreens.registration(self(), 1);
        break;
    case kind::Mregister_end:
        delete m_register;
        m_register = nullptr;
        break;
    case kind::Mplayercv_ok:
        delete m_playerCV;
        m_playerCV = nullptr;
        break;
    case kind::Merror:
        m_searchWait.stop();
        requestFailed(static_cast<Merror*>(message)->text.c_str());
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mmouse_move:
    case kind::Mkey:
        Panel::service(message);
        break;
    case kind::Mmouse_ldown:
        if (m_busy == 0) Panel::service(message);
        break;
    case kind::Mmouse_lup:
        if (m_busy != 0) break;
        clicked();
        Panel::service(message);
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
