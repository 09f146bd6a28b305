#include "competition/LeagueTable.h"

#include "base/log.h"
#include "message/Messages.h"

LeagueTable::LeagueTable(Address owner, const char* name, const char* game, int32_t divisions,
                         int32_t challenge)
    : Screen("LeagueTable", owner, true), m_competitionName(name), m_gameName(game),
      m_divisions(divisions), m_challenge(challenge) {
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

LeagueTable::~LeagueTable() {
    logStream << "~LeagueTable" << std::endl;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void LeagueTable::stop() {
    closeChannels("LeagueTable::stop()");
}

void LeagueTable::service(Message* message) {
    switch (message->kind()) {
    case kind::Mshow:
        Render();
        break;
    case kind::Mgrey:
    case kind::Mrestore:
    case kind::Mkey:
    case kind::Mmouse_move:
    case kind::Mmouse_ldown:
    case kind::Mmouse_lup:
        Panel::service(message);
        break;
    default:
        forward(message);
        break;
    }
}
