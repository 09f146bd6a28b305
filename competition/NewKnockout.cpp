#include "competition/NewKnockout.h"

#include "base/log.h"
#include "message/Messages.h"

NewKnockout::NewKnockout(Address owner, uint8_t mode, const char* name)
    : Screen("NewKnockout", owner, true), m_mode(mode), m_name(name) {
    Mgrey grey;
    sendOwner(grey);
    Mshow show;
    sendSelf(show);
}

NewKnockout::~NewKnockout() {
    logStream << "~NewKnockout" << std::endl;
    Mrestore restore;
    sendOwner(restore);
    stop();
}

void NewKnockout::stop() {
    closeChannels("NewKnockout::stop()");
}

void NewKnockout::service(Message* message) {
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
