// Init: made by Root when the service accepts the link. Its constructor waits for the
// service's hello, answers it and makes Session; when no hello comes it reports Minit_end.
#pragma once
#include "message/Address.h"
#include "message/Process.h"

#include <cstdint>
#include <memory>

class Channel;
class Session;

class Init : public Process {
  public:
    explicit Init(Address parent);
    ~Init() override;
    void service(Message* message) override;
    void stop();

    static int32_t aservice(Message* message, Process* process);
    static int32_t poll(Process* process);

    Session* child() const { return m_child; }

  private:
    void report();

    Address m_parent;
    std::unique_ptr<Channel> m_i;
    std::unique_ptr<Channel> m_c;
    Session* m_child = nullptr;
};
