#include "competition/NewLadder.h"

#include "base/log.h"
#include "message/Messages.h"

NewLadder::NewLadder(Address owner, uint8_t mode, const char* name)
    : Screen("NewLadder", owner, true), m_mode(mode), m_name(name) {
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

NewLadder::~NewLadder() {
    logStream << "~NewLadder" << std::endl;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void NewLadder::stop() {
    closeChannels("NewLadder::stop()");
}

void NewLadder::service(Message* message) {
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
