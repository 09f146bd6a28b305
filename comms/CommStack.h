// The communication stack as the service side sees it. Start-up describes the stack once from
// the configuration (DialParams, DialupStackDesc); CommStack, one static object bound to that
// description, starts it to connect (dial, log in to the terminal server, link, and the
// service link "C" on top), resets the link's numbering, suspends and resumes the port around
// a game, and stops it at the end of a visit. The module handles own one module record each.
#pragma once
#include "base/String.h"
#include "comms/mserial/mserial.h"
#include "comms/stream.h"
#include "message/Process.h"

#include <cstdint>

class ErrorList;
class FramedBus;
class StackStream;

// What start-up fills from the configuration and hands to build_comm_stack.
struct DialParams {
    int32_t argc; // the program's arguments, scanned for "-cvec"
    char** argv;
    int16_t port;  // 0 for COM1
    uint16_t irq;  // 0: the port's default
    uint16_t base; // 0: the port's default
    int32_t speed;
    int16_t timeout;    // write time-out in seconds
    const char* init;   // modem initialisation string
    const char* dial;   // dial command
    const char* number; // dial prefix and number
};

class MserialHandle {
  public:
    MserialHandle() : m_module(mserial_create()) {}
    ~MserialHandle() { mserial_destroy(m_module); }
    MserialHandle(const MserialHandle&) = delete;
    MserialHandle& operator=(const MserialHandle&) = delete;

    // -1 for a port index of 5 or more; else the serial module's configure.
    [[nodiscard]] int32_t configure(uint16_t port, int32_t irq, int32_t base, int32_t speed,
                                    uint16_t timeout, mserial_idle_fn idle, int32_t argc,
                                    char** argv);
    int32_t suspend();
    int32_t resume();
    struct module* get() const {
        return m_module;
    }

  private:
    struct module* m_module;
};

class MdialHandle {
  public:
    MdialHandle();
    ~MdialHandle();
    MdialHandle(const MdialHandle&) = delete;
    MdialHandle& operator=(const MdialHandle&) = delete;

    [[nodiscard]] int32_t configure(const char* init, const char* number, const char* dial,
                                    const char* prompt, const char* command, const char* reply);
    struct module* get() const {
        return m_module;
    }

  private:
    struct module* m_module;
};

class DlHandle {
  public:
    DlHandle();
    ~DlHandle();
    DlHandle(const DlHandle&) = delete;
    DlHandle& operator=(const DlHandle&) = delete;

    // Each -1 when the module is not pushed; else the link's check, reset, end, give-up or
    // drain.
    int32_t check();
    int32_t reset();
    int32_t end();
    int32_t giveUp();
    int32_t drain();
    struct module* get() const {
        return m_module;
    }

  private:
    struct module* m_module;
};

// How to build the stack on a stream and reach its modules afterwards.
class CommStackDesc {
  public:
    // Null on success (the serial handle stored through serial), else the failure text.
    virtual const char* open(StreamHandle* stream, MserialHandle** serial) = 0;
    virtual void close(StreamHandle* stream) = 0;
    virtual int32_t resetLink() = 0;
    virtual int32_t suspend() = 0;
    virtual int32_t resume() = 0;
    virtual int32_t drain() = 0;
    // The visit ends: what the link is still to send gets the drain's time from now.
    virtual int32_t endLink() = 0;
    // The player will not wait for the visit's end: nothing the link still has to send is
    // waited for.
    virtual int32_t giveUpLink() = 0;

  protected:
    ~CommStackDesc() = default;
};

class DialupStackDesc final : public CommStackDesc {
  public:
    DialupStackDesc() = default;

    const char* open(StreamHandle* stream, MserialHandle** serial) override;
    void close(StreamHandle* stream) override;
    int32_t resetLink() override;
    int32_t suspend() override;
    int32_t resume() override;
    int32_t drain() override;
    int32_t endLink() override;
    int32_t giveUpLink() override;

    // Filled by build_comm_stack.
    MserialHandle* serial = nullptr;
    MdialHandle* dial = nullptr;
    DlHandle* link = nullptr;
    int32_t argc = 0;
    char** argv = nullptr;
    int16_t port = 0;
    int32_t irq = 0;
    int32_t base = 0;
    int32_t speed = 0;
    int16_t timeout = 0;
    mserial_idle_fn idle = nullptr;
    String init{""};
    String dialCommand{""};
    String number{""};
    String prompt{""};
    String command{""};
    String reply{""};
    String spare{""};
};

// What CommStack reads and writes of the client API: its error text (and the fixed text it
// uses for a failed operation), its end-of-file flag, and its service link pointer. The client
// API connects these when it opens; until then CommStack keeps its own.
struct CommStackApi {
    const char** errorText = nullptr;
    const char* operationFailed = "operation failed";
    const int32_t* eof = nullptr;
    FramedBus* const* link = nullptr;
};

class CommStack : public Process {
  public:
    CommStack();
    ~CommStack() override;

    void service(Message* message) override; // ignores every message

    // "Already started" while started; else stores the description and gives null.
    const char* bind(CommStackDesc* description);
    // The service link "C" reporting into errors, or null (one kind 5 error reported and the
    // error text set).
    FramedBus* start(ErrorList* errors);
    void stop();
    // Each -1 when the stack is not started (the modules it would reach are gone).
    int32_t resetLink();
    int32_t suspend();
    int32_t resume();
    // The visit ends: a goodbye waiting for room in the link's window and the drain before the
    // hang-up together wait no longer than the drain alone would.
    int32_t endLink();
    // The player will not wait for the visit's end (a Cancel or Ctrl-C while it ends): the
    // stop drains nothing, drops what the port still holds to send, and hangs up at once.
    int32_t giveUpLink();
    // 0 when the link's datagram mode became on, else -1 (also when stopped).
    int32_t dgram(int32_t on);
    // Tells the service the visit ends, when the service link exists.
    void sendDisconnect();

    void connectApi(const CommStackApi& api) { m_api = api; }
    bool started() const { return m_flags & 1; }
    MserialHandle* serial() const { return m_serial; }
    StreamHandle* streamHandle() const { return m_stream; }
    FramedBus* link() const { return m_link; }
    const char* errorText() const { return m_errorText; }

  private:
    void setErrorText(const char* text);
    void teardown();
    // Whether the call is gone (the carrier dropped, DSR is off, or the port is closed): there
    // is no call left to hang up.
    bool carrierGone() const;

    StreamHandle* m_stream = nullptr;
    StackStream* m_adapter = nullptr;
    FramedBus* m_link = nullptr;
    CommStackDesc* m_description = nullptr;
    uint8_t m_flags = 0; // bit 0: started
    MserialHandle* m_serial = nullptr;
    CommStackApi m_api;
    const char* m_errorText = nullptr;
};

// The texts a failed dial leaves as the error text.
extern const char* const dialNoDialTone;
extern const char* const dialNoCarrier;
extern const char* const dialBusy;
extern const char* const dialFailed;

// The host the terminal server is asked to connect to when the configuration names none.
extern const char* const defaultServiceHost;

extern mserial_idle_fn dial_idle_routine;
extern CommStackDesc* comm_stack_desc;
extern CommStack comm_stack;

// The configured service host ([comms] ip_address), kept as a copy of its own; null or "" for
// none.
void set_service_host(const char* host);
const char* get_service_host(); // null when none is set

// Makes a new description from the parameters and binds it to comm_stack; 0.
int32_t build_comm_stack(const DialParams* params);
