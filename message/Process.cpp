/*
 * Keeps a receiver's name and, unless service is overridden, ignores its messages.
 */
#include "message/Process.h"

Process::Process(const char* name) {
    if (name) m_name = name;
}

Process::~Process() = default;

void Process::service(Message*) {}
