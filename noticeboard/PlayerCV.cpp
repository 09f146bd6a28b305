#include "noticeboard/PlayerCV.h"

#include "base/log.h"
#include "base/text.h"
#include "message/Messages.h"
#include "message/RecordTable.h"
#include "noticeboard/ProposalRows.h"
#include "service/api.h"
#include "service/record.h"
#include "ui/Button.h"
#include "ui/DataEntry.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/TextBox.h"
#include "ui/loaders.h"

#include <cctype>
#include <cstring>

namespace {
// The record's nickname against the one asked for, cut to the field as the find sent it;
// nicknames are kept in capitals by the service, whatever a list was given.
bool sameNickname(const player& record, const String& asked) {
    player key{};
    copyText(key.nickname, asked);
    // A nickname sent without its NUL is read as far as one sent could reach.
    const std::string a = recordText(record.nickname).substr(0, sizeof key.nickname - 1);
    const std::string b = recordText(key.nickname);
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(uint8_t(a[i])) != std::toupper(uint8_t(b[i]))) return false;
    return true;
}
} // namespace

PlayerCV::PlayerCV(Address owner, const char* nickname)
    : Dialog("PlayerCV()", owner, true, "playercv", Point(187, 152), ""),
      m_nickname(nickname ? nickname : "") {
    DisplaySet& d = *displaySet;
    m_ok.reset(buildButton({"ok", {308, 282, 99, 22}, "bokup", "bokdo", "bokbl"}));
    m_name.reset(
        new_Field("name", d.full_frame, Rect(271, 193, 185, 12), d.normal_font, d.text_cursor));
    // As wide as the details' box the CV is typed into, so that each row that box showed
    // fits here as it was: a pixel less breaks rows full to the edge and cuts the last one.
    m_cv.reset(
        new_TextBox("cv", d.full_frame, Rect(271, 216, 235, 47), d.normal_font, d.text_cursor));
    (void)buttons.append(m_ok.get());
    m_nameEntry = std::make_unique<DataEntry>(0, m_name.get());
    m_cvEntry = std::make_unique<DataEntry>(1, m_cv.get());
    (void)entries.append(m_nameEntry.get());
    (void)entries.append(m_cvEntry.get());
    onPress(m_ok.get(), kind::Mplayercv_ok);
    finishBare();
}

PlayerCV::~PlayerCV() {
    // Built as "PlayerCV()", gone as "~PlayerCV".
    logStream << "~PlayerCV" << std::endl;
}

void PlayerCV::shown() {
    player record;
    std::memset(&record, 0, sizeof record);
    copyText(record.nickname, m_nickname);
    (void)vkFind(RECORD_player, &record);
    m_find.start(RECORD_player);
}

void PlayerCV::found(Message* message) {
    auto* answer = static_cast<Afind*>(message);
    // Only a player record is read as one; another type is another screen's answer.
    if (std::strcmp(answer->object.c_str(), "player") != 0) return forward(message);
    const player* record = recordTable().find<player>(answer->record);
    // The answer for another player, such as that of a panel closed before it came, is not
    // this one's: the panel goes on waiting for its own.
    if (record && (!m_find.busy() || !sameNickname(*record, m_nickname))) {
        logStream << "PlayerCV: late answer dropped" << std::endl;
        return;
    }
    m_find.finish();
    if (!record) return;
    // Both widgets cut what they show to their own room.
    (void)m_name->SetText(recordText(record->nickname).c_str());
    const std::string cv = recordText(record->cv);
    (void)m_cv->SetText(cv.empty() ? "NO CV FOR THIS PLAYER" : cv.c_str());
}

bool PlayerCV::handle(Message* message) {
    switch (message->kind()) {
    case kind::Afind:
        found(message);
        return true;
    case kind::Merror:
        error(static_cast<Merror*>(message)->text.c_str());
        m_find.finish();
        return true;
    default:
        return false;
    }
}
