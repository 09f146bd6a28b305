#include "competition/LadderTable.h"

#include "base/log.h"
#include "message/Messages.h"

LadderTable::LadderTable(Address owner, const char* name, const char* game, int32_t distance,
                         int32_t challenge)
    : Screen("LadderTable", owner, true), m_competitionName(name), m_gameName(game),
      m_distance(distance), m_challenge(challenge) {
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

LadderTable::~LadderTable() {
    logStream << "~LadderTable" << std::endl;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void LadderTable::stop() {
    closeChannels("LadderTable::stop()");
}

void LadderTable::service(Message* message) {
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
