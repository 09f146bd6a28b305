/*
 * Carries one visit from sign-on to its end. A Ulogin becomes a Parrive packet, and signOn then
 * blocks in apiWait until a Rarrived or Rerror settles it; success fills vkState, writes Alogin to
 * "A" and makes the Player child. A Udisconnect or the child's Mplayer_end sends Msession_end to
 * the parent and then releases the channels. Other kinds go to apiServeCommon first, and what it
 * does not take is answered with Mproto.
 */
#include "service/Session.h"

#include "base/log.h"
#include "base/text.h"
#include "message/Channel.h"
#include "message/FramedBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/Player.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <cstring>
#include <ostream>

void apiTraceSwitch();

Session::Session(Address parent) : Process("session"), m_parent(parent) {
    logStream << "Session" << std::endl;
    m_i = std::make_unique<Channel>(vkI, this);
    if (vkC) m_c = std::make_unique<Channel>(vkC, this);
    m_u = std::make_unique<Channel>(vkU, this);
    vkState.playerId = 0;
}

Session::~Session() {
    logStream << "~Session" << std::endl;
    stop();
    delete m_child;
    m_child = nullptr;
}

void Session::stop() {
    logStream << "Session::stop()" << std::endl;
    // m_i doubles as the running flag: once it is gone, a second stop, such as the destructor's
    // after a disconnect, ends here, and report sends nothing.
    if (!m_i) return;
    m_i.reset();
    m_c.reset();
    m_u.reset();
}

void Session::report() {
    if (!m_i) return;
    Msession_end end;
    m_i->sendto(end, m_parent);
}

void Session::service(Message* message) {
    switch (message->kind()) {
    case Ulogin::Kind:
        signOn(*static_cast<Ulogin*>(message));
        return;
    case Udisconnect::Kind:
        if (apiLeave() != 0) writeA(Adisconnect(String("")));
        // Must come before stop, which releases the m_i that report sends through.
        report();
        stop();
        return;
    case Mplayer_end::Kind:
        delete m_child;
        m_child = nullptr;
        report();
        stop();
        return;
    default:
        break;
    }
    if (apiServeCommon(message, this, m_c.get())) return;
    logStream << "Session got unexpected message: " << *message << std::endl;
    (void)aservice(message, this);
}

void Session::signOn(const Ulogin& request) {
    RegPacket packet;
    std::memset(&packet, 0, sizeof packet);
    packet.kind = Parrive;
    packet.u.player.id = request.id;
    copyText(packet.u.player.nickname, sizeof packet.u.player.nickname, request.nickname);
    // The service checks the sign-on against its own record: its protocol carries the password.
    copyText(packet.u.player.password, sizeof packet.u.player.password, request.password);
    if (apiSend(&packet) != 0) {
        writeA(Merror(String("Unable to Login")));
        return;
    }
    for (;;) {
        RegPacket* reply = apiWait(this, poll, aservice);
        if (!reply) return;
        if (reply->kind == Rarrived) {
            // One byte longer than the packet's field and zeroed, so a nickname that fills the
            // field still ends in a null.
            char nick[sizeof reply->u.arrive.nick + 1] = {};
            std::memcpy(nick, reply->u.arrive.nick, sizeof reply->u.arrive.nick);
            if (std::strcmp(nick, request.nickname.c_str()) != 0) {
                writeA(Merror(String("Unable to Login")));
                return;
            }
            // Filled before Alogin is queued, since vkLogin returns success on reading it.
            vkState.playerId = reply->u.arrive.id;
            vkState.nickname = nick;
            vkState.playerStatus = reply->u.arrive.status;
            writeA(Alogin());
            if (vkC) vkC->write(Clogin(String(nick)));
            // The length test keeps an empty trace name from matching an empty nickname.
            if (vkState.traceName.length() > 0 && vkState.nickname == vkState.traceName) {
                apiTraceSwitch();
            }
            if (m_i && !m_child) m_child = new Player(m_i->address());
            return;
        }
        if (reply->kind == Rerror) {
            // Passed on unchanged: vkLogin compares it with vkTextSignedOnElsewhere.
            writeA(Merror(String(reply->u.error.reason)));
            return;
        }
    }
}

// Ends a waiting vkLogin with vkTextProtocolError, as Mproto is among the answers it accepts.
int32_t Session::aservice(Message* message, Process*) {
    logStream << "Session::aservice got unexpected message: " << *message << std::endl;
    writeA(Mproto());
    return 0;
}

int32_t Session::poll(Process*) {
    return 0;
}
