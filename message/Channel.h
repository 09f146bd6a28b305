// One process's open connection on one endpoint. Making the channel opens the connection,
// so messages for its id (and unaddressed ones while it is the newest) reach the process;
// destroying it closes the connection. The channel is also how the process sends.
#pragma once
#include "message/Address.h"

class Bus;
class Message;
class Process;

class Channel {
  public:
    Channel(Bus* bus, Process* process);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // The sender keeps the message: the endpoint takes its own copy.
    void send(Message& message);
    void reply(Message& message, const Message& request);
    void sendto(Message& message, Address address);

    Address address() const { return m_id; }
    Bus* bus() const { return m_bus; }

  private:
    Address m_id;
    Bus* m_bus; // not owned
};
