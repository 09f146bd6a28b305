#include "competition/KnockoutDraw.h"

#include "base/log.h"
#include "message/Messages.h"

KnockoutDraw::KnockoutDraw(Address owner, const char* name, const char* game, int32_t challenge)
    : Screen("KnockoutDraw", owner, true), m_competitionName(name), m_gameName(game),
      m_challenge(challenge) {
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

KnockoutDraw::~KnockoutDraw() {
    logStream << "~KnockoutDraw" << std::endl;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void KnockoutDraw::stop() {
    closeChannels("KnockoutDraw::stop()");
}

void KnockoutDraw::service(Message* message) {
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
