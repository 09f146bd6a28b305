#include "service/Root.h"

#include "base/log.h"
#include "comms/CommStack.h"
#include "comms/clientio/clientio.h"
#include "message/Channel.h"
#include "message/FramedBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/Browser.h"
#include "service/Init.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <ostream>

namespace {
FramedBus* startCommStack(ErrorList* errors) {
    return comm_stack.start(errors);
}
void stopCommStack() {
    comm_stack.stop();
}
int32_t resetCommStack() {
    return comm_stack.resetLink();
}
int32_t endCommStack() {
    return comm_stack.endLink();
}
int32_t giveUpCommStack() {
    return comm_stack.giveUpLink();
}
} // namespace

RootStack rootStack{startCommStack, stopCommStack, resetCommStack, endCommStack, giveUpCommStack};

bool serviceSends(uint16_t kind) {
    switch (kind) {
    case Pdisconnect::Kind:
    case Plogin_ack::Kind:
    case Plogin_nak::Kind:
    case V2A::Kind:
    case Phello::Kind:
    case Pnowplay::Kind:
    case PloadChunk::Kind:
    case PloadFile::Kind:
        return true;
    default:
        return false;
    }
}

Root::Root() : Process(nullptr) {
    logStream << "Root" << std::endl;
    m_i = std::make_unique<Channel>(vkI, this);
    m_u = std::make_unique<Channel>(vkU, this);
}

Root::~Root() {
    logStream << "~Root" << std::endl;
    // The API closed during a visit: the chain goes with Root, so nothing is left holding
    // channels on endpoints that are about to go.
    delete m_child;
    m_child = nullptr;
    stop();
    stopStack();
}

void Root::stop() {
    logStream << "Root::stop()" << std::endl;
    m_i.reset();
    m_u.reset();
}

void Root::stopStack() {
    aset_stream(nullptr); // the stream goes with the stack
    if (rootStack.stop) rootStack.stop();
    vkC = nullptr;
}

void Root::service(Message* message) {
    switch (message->kind()) {
    case Uconnect::Kind: {
        auto* request = static_cast<Uconnect*>(message);
        FramedBus* link = nullptr;
        if (vkC) {
            vkErrorText = vkTextOperationFailed; // already started
        } else if (!rootStack.start) {
            vkErrorText = vkTextOperationFailed;
        } else {
            // A new link starts with a clean list: errors of the last one would silence it.
            m_errors.clear();
            link = rootStack.start(&m_errors);
        }
        if (!link) {
            writeA(Merror(String(vkErrorText ? vkErrorText : vkTextOperationFailed)));
            break;
        }
        vkC = link;
        apiLinkStarted();
        link->setDefault(this);
        // Kinds that the screens, the input or the processes make are never taken from the
        // line: one Udisconnect or Mroom_end from there would end the visit.
        link->acceptOnly(serviceSends);
        link->write(
            Clogin_begin(request->login1, request->login2, request->login3, request->login4));
        break;
    }
    case Plogin_ack::Kind:
        if (rootStack.resetLink) (void)rootStack.resetLink();
        writeA(*message);
        if (m_i && !m_child) m_child = new Init(m_i->address());
        break;
    case Plogin_nak::Kind:
        writeA(*message);
        // Refused: hang up now, so that the next connect starts from a stopped stack.
        stopStack();
        break;
    case Pdisconnect::Kind:
        writeA(Merror(static_cast<Pdisconnect*>(message)->text));
        break;
    case Minit_end::Kind:
        delete m_child;
        m_child = nullptr;
        endVisit();
        break;
    case Udisconnect::Kind:
        endVisit();
        break;
    default:
        logStream << "Root got unexpected message " << *message << std::endl;
        writeA(Mproto());
        break;
    }
}

void Root::endVisit() {
    // A link that ended inside this poll (Init's wait for the hello met its end) is not told
    // goodbye or drained: nothing crosses it any more. Its call, where it still holds, is
    // hung up all the same when the stack stops.
    apiNoteLinkEnd();
    if (!vkState.eof && vkC) vkC->write(Cdisconnect());
    stopStack();
    fidReset(); // the service forgot the visit's tables with it
    writeA(Adisconnect(String("")));
}
