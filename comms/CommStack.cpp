#include "comms/CommStack.h"

#include "base/ErrorList.h"
#include "comms/StackStream.h"
#include "comms/mdial.h"
#include "comms/mx328dl.h"
#include "message/FramedBus.h"
#include "message/Messages.h"

#include <string>

const char* const dialNoDialTone = "No dial-tone, check modem telephone line";
const char* const dialNoCarrier = "Modem failed to detect carrier";
const char* const dialBusy = "Sorry, Vornakel is busy - please try later";
const char* const dialFailed = "connection to vornakel failed";
const char* const defaultServiceHost = "localhost";

mserial_idle_fn dial_idle_routine = nullptr;
CommStackDesc* comm_stack_desc = nullptr;
CommStack comm_stack;

namespace {
// An owned copy: the configuration's own text may be freed or rewritten after it is read.
std::string g_serviceHost;
bool g_haveServiceHost = false;
} // namespace

void set_service_host(const char* host) {
    g_haveServiceHost = host && *host;
    g_serviceHost = g_haveServiceHost ? host : "";
}

const char* get_service_host() {
    return g_haveServiceHost ? g_serviceHost.c_str() : nullptr;
}

// ---- module handles ------------------------------------------------------------------------

int32_t MserialHandle::configure(uint16_t port, int32_t irq, int32_t base, int32_t speed,
                                 uint16_t timeout, mserial_idle_fn idle, int32_t argc,
                                 char** argv) {
    if (port >= 5) return -1;
    return mserial_configure(m_module->stream, m_module, port, irq, base, speed, timeout, idle,
                             argc, argv);
}

int32_t MserialHandle::suspend() {
    return mserial_suspend(m_module->stream, m_module);
}

int32_t MserialHandle::resume() {
    return mserial_resume(m_module->stream, m_module);
}

MdialHandle::MdialHandle() : m_module(mdial_create()) {}
MdialHandle::~MdialHandle() {
    mdial_destroy(m_module);
}

int32_t MdialHandle::configure(const char* init, const char* number, const char* dial,
                               const char* prompt, const char* command, const char* reply) {
    return mdial_configure(m_module->stream, m_module, init, number, dial, prompt, command, reply);
}

DlHandle::DlHandle() : m_module(dl_create()) {}
DlHandle::~DlHandle() {
    dl_destroy(m_module);
}

int32_t DlHandle::check() {
    if (!m_module || !m_module->stream || !m_module->priv) return -1;
    return dl_check(m_module->stream, m_module);
}
int32_t DlHandle::reset() {
    if (!m_module || !m_module->stream || !m_module->priv) return -1;
    return dl_reset(m_module->stream, m_module);
}
int32_t DlHandle::end() {
    if (!m_module || !m_module->stream || !m_module->priv) return -1;
    return dl_end(m_module->stream, m_module);
}
int32_t DlHandle::giveUp() {
    if (!m_module || !m_module->stream || !m_module->priv) return -1;
    return dl_give_up(m_module->stream, m_module);
}
int32_t DlHandle::drain() {
    if (!m_module || !m_module->stream || !m_module->priv) return -1;
    return dl_drain(m_module->stream, m_module);
}

// ---- the description -----------------------------------------------------------------------

const char* DialupStackDesc::open(StreamHandle* stream, MserialHandle** serialOut) {
    serial = new MserialHandle;
    dial = new MdialHandle;
    link = new DlHandle;
    (void)stream->push(serial->get());
    (void)stream->push(dial->get());
    (void)stream->push(link->get());
    if (serial->configure(uint16_t(port), irq, base, speed, uint16_t(timeout), idle, argc, argv) <
        0)
        return "Serial configuration failed";
    if (dial->configure(init.c_str(), number.c_str(), dialCommand.c_str(), prompt.c_str(),
                        command.c_str(), reply.c_str()) < 0)
        return "Dial configuration failed";
    *serialOut = serial;
    return nullptr;
}

void DialupStackDesc::close(StreamHandle* stream) {
    for (int i = 0; i < 3; ++i) (void)stream->pop();
    delete link;
    delete dial;
    delete serial;
    link = nullptr;
    dial = nullptr;
    serial = nullptr;
}

int32_t DialupStackDesc::resetLink() {
    return link ? link->reset() : -1;
}
int32_t DialupStackDesc::suspend() {
    return serial ? serial->suspend() : -1;
}
int32_t DialupStackDesc::resume() {
    return serial ? serial->resume() : -1;
}
int32_t DialupStackDesc::drain() {
    return link ? link->drain() : -1;
}
int32_t DialupStackDesc::endLink() {
    return link ? link->end() : -1;
}
int32_t DialupStackDesc::giveUpLink() {
    return link ? link->giveUp() : -1;
}

int32_t build_comm_stack(const DialParams* params) {
    auto* desc = new DialupStackDesc;
    desc->argc = params->argc;
    desc->argv = params->argv;
    desc->port = params->port;
    desc->irq = int32_t(params->irq);
    desc->base = int32_t(params->base);
    desc->speed = params->speed;
    desc->timeout = params->timeout;
    desc->idle = dial_idle_routine;
    desc->init = String(params->init ? params->init : "");
    desc->dialCommand = String(params->dial ? params->dial : "");
    desc->number = String(params->number ? params->number : "");
    desc->prompt = String("ascend%");
    const char* host = get_service_host();
    std::string command = std::string("tcp ") + (host ? host : defaultServiceHost) + " 7018";
    desc->command = String(command.c_str());
    desc->reply = String("");
    desc->spare = String("");
    // The previous description goes once nothing uses it: a started stack keeps its own.
    auto* previous = static_cast<DialupStackDesc*>(comm_stack_desc);
    comm_stack_desc = desc;
    if (!comm_stack.bind(desc) && previous && previous != desc) delete previous;
    return 0;
}

// ---- CommStack -----------------------------------------------------------------------------

CommStack::CommStack() : Process("") {}

CommStack::~CommStack() = default;

void CommStack::service(Message*) {}

void CommStack::setErrorText(const char* text) {
    m_errorText = text;
    if (m_api.errorText) *m_api.errorText = text;
}

const char* CommStack::bind(CommStackDesc* description) {
    if (started()) return "Already started";
    m_description = description;
    return nullptr;
}

void CommStack::teardown() {
    m_description->close(m_stream);
    delete m_stream;
    m_stream = nullptr;
    m_serial = nullptr;
}

FramedBus* CommStack::start(ErrorList* errors) {
    if (started()) {
        errors->report(errCommunication, "Communication stack already started");
        setErrorText(m_api.operationFailed);
        return nullptr;
    }
    if (!m_description) {
        errors->report(errCommunication, "No bound communication stack");
        setErrorText(m_api.operationFailed);
        return nullptr;
    }
    m_stream = new StreamHandle;
    if (const char* problem = m_description->open(m_stream, &m_serial)) {
        teardown();
        errors->report(errCommunication, problem);
        setErrorText(m_api.operationFailed);
        return nullptr;
    }
    module* top = m_stream->stream->top;
    if (top->start(top) < 0) {
        teardown();
        errors->report(errCommunication, "Start failed");
        setErrorText(m_api.operationFailed);
        return nullptr;
    }
    int32_t r = top->connect(top);
    const char* dialText = nullptr;
    switch (r) {
    case kMdialNoDialTone:
        dialText = dialNoDialTone;
        break;
    case kMdialNoCarrier:
        dialText = dialNoCarrier;
        break;
    case kMdialBusy:
        dialText = dialBusy;
        break;
    case -1:
        dialText = dialFailed;
        break;
    default:
        break;
    }
    if (dialText) {
        setErrorText(dialText);
        // A dial given up in a command's wait (a Cancel as the init string goes out) leaves the
        // command's tail in the port: it would reach the modem after DTR has dropped and start
        // the next Connect's first command line.
        (void)mserial_discard(top);
        top->stop(top);
        teardown();
        errors->report(errCommunication, "Connect failed");
        return nullptr;
    }
    m_adapter = new StackStream(m_stream, errors);
    m_link = new FramedBus(m_adapter, "C", errors);
    m_flags |= 1;
    return m_link;
}

void CommStack::stop() {
    if (!started()) return;
    delete m_link;
    m_link = nullptr;
    delete m_adapter;
    m_adapter = nullptr;
    module* top = m_stream->stream->top;
    // A link that ended has nothing more to deliver, but its call may still be up (the far end
    // went quiet until the link gave up): only a call that is gone needs no hang-up, and
    // waiting there for the modem's answers would wait on nothing.
    const bool linkEnded = m_api.eof && *m_api.eof;
    // Drain first: hanging up drops frames the far end has not acknowledged. Once the player
    // would not wait for that, neither does the port: at a slow speed what it still holds, the
    // goodbye among it, would hold the escape back by seconds.
    if (!carrierGone() && !linkEnded && m_description->drain() == kDlDrainGivenUp)
        (void)mserial_discard(top);
    if (carrierGone()) {
        // The call is gone, before the drain or while it ran: nothing more goes to the line,
        // and nothing waits on the port to empty at the line's speed.
        (void)mserial_discard(top);
    } else {
        (void)top->hangup(top);
    }
    top->stop(top);
    teardown();
    m_flags &= uint8_t(~1);
}

bool CommStack::carrierGone() const {
    // The serial module's end of file.
    module* serial = m_serial ? m_serial->get() : nullptr;
    return !serial || serial->eof(serial) != 0;
}

int32_t CommStack::resetLink() {
    if (!m_description || !started()) return -1;
    return m_description->resetLink();
}

int32_t CommStack::suspend() {
    if (!m_description || !started()) return -1;
    return m_description->suspend();
}

int32_t CommStack::resume() {
    if (!m_description || !started()) return -1;
    return m_description->resume();
}

int32_t CommStack::endLink() {
    if (!m_description || !started()) return -1;
    return m_description->endLink();
}

int32_t CommStack::giveUpLink() {
    if (!m_description || !started()) return -1;
    return m_description->giveUpLink();
}

int32_t CommStack::dgram(int32_t on) {
    if (!started()) return -1;
    module* top = m_stream->stream->top;
    return top->dgram(top, on) == on ? 0 : -1;
}

void CommStack::sendDisconnect() {
    FramedBus* link = m_api.link ? *m_api.link : m_link;
    if (!link) return;
    Cdisconnect message;
    link->write(message);
}
