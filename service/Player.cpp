/*
 * Serves a signed-on player's messages in a fixed order: a disconnect ends the player's work, then
 * offers and lock-ins are tried, then the handlers shared with Room, and whatever is left is
 * answered with Mproto.
 */
#include "service/Player.h"

#include "service/Room.h"

#include "base/log.h"
#include "message/Channel.h"
#include "message/FramedBus.h"
#include "message/MessagePrinter.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "service/api.h"
#include "service/api_internal.h"

#include <ostream>

Player::Player(Address parent) : Process("player"), m_parent(parent) {
    logStream << "Player" << std::endl;
    m_i = std::make_unique<Channel>(vkI, this);
    if (vkC) m_c = std::make_unique<Channel>(vkC, this);
    m_u = std::make_unique<Channel>(vkU, this);
}

Player::~Player() {
    logStream << "~Player" << std::endl;
    stop();
    // A room still open goes with its player: nothing else would end it.
    delete m_child;
    m_child = nullptr;
}

// Can run twice, on a disconnect and again from the destructor; resetting an empty pointer does
// nothing.
void Player::stop() {
    logStream << "Player::stop()" << std::endl;
    m_u.reset();
    m_c.reset();
    m_i.reset();
}

void Player::service(Message* message) {
    if (message->kind() == Udisconnect::Kind) {
        // The leave is the last word: the API's disconnect returns as soon as it is sent.
        if (apiLeave() == 0 && vkA) vkA->write(Adisconnect(String("")));
        // The parent is told before stop() releases m_i, which carries the message.
        if (m_i) {
            Mplayer_end end;
            m_i->sendto(end, m_parent);
        }
        stop();
        return;
    }
    // Offer replies and lock-ins arrive wrapped in V2A like other replies, so they are picked out
    // before the common handler sees the message.
    if (serveOffers(message)) return;
    if (apiServeCommon(message, this, m_c.get())) return;
    (void)aservice(message, this);
}

int32_t Player::aservice(Message* message, Process*) {
    logStream << "Player::aservice got unexpected message: " << *message << std::endl;
    if (vkA) vkA->write(Mproto());
    return 0;
}

int32_t Player::poll(Process*) {
    return 0;
}
