/*
 * Carries out the opening handshake inside the constructor: it waits for the service's hello,
 * copies what it says into vkState, answers, and creates the Session. If the wait fails, or later
 * when the session reports its end, the parent is told and the channels are released.
 */
#include "service/Init.h"

#include "base/log.h"
#include "message/Channel.h"
#include "message/FramedBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/CAWAIT.h"
#include "service/Session.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <ostream>

Init::Init(Address parent) : Process("init"), m_parent(parent) {
    logStream << "Init" << std::endl;
    m_i = std::make_unique<Channel>(vkI, this);
    if (vkC) m_c = std::make_unique<Channel>(vkC, this);
    if (CAWAIT(Phello::Kind, this, poll, aservice) == 0) {
        auto* hello = static_cast<Phello*>(cawait_message());
        vkState.traceName = hello->traceNickname;
        // The sense is inverted: available 0 stores 1, and any other value stores 0.
        vkState.unavailable = hello->available == 0 ? 1 : 0;
        Chello answer;
        m_c->send(answer);
        m_child = new Session(m_i->address());
        return;
    }
    // The player's cancel ended the wait for the hello: the connect says so, not that it failed.
    if (vkC && vkC->waitFailed()) apiOwnError(vkTextCancelled);
    // Has to come before stop(), which releases the channel the report is sent through.
    report();
    stop();
}

Init::~Init() {
    logStream << "~Init" << std::endl;
    // The child goes first, while the channel whose address it was given still exists.
    delete m_child;
    m_child = nullptr;
    stop();
}

void Init::report() {
    if (!m_i) return;
    Minit_end end;
    m_i->sendto(end, m_parent);
}

void Init::stop() {
    logStream << "Init::stop()" << std::endl;
    if (!m_i) return;
    m_i.reset();
    m_c.reset();
}

void Init::service(Message* message) {
    if (message->kind() == Msession_end::Kind) {
        delete m_child;
        m_child = nullptr;
        report();
        stop();
        return;
    }
    logStream << "Init got unexpected message: " << *message << std::endl;
}

int32_t Init::aservice(Message* message, Process*) {
    if (auto* gone = message_cast<Pdisconnect>(message)) {
        if (vkA) vkA->write(Merror(gone->text));
        // Nonzero makes CAWAIT give up, so the constructor takes its failure path instead of
        // waiting on for a hello.
        return 1;
    }
    logStream << "Init::aservice got unexpected message: " << *message << std::endl;
    if (vkA) vkA->write(Mproto());
    return 0;
}

int32_t Init::poll(Process*) {
    return 0;
}
