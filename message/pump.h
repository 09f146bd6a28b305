// Delivery: every message in the client reaches its process through pump, called from the
// main loop and the client API's poll. Nothing is delivered asynchronously.
#pragma once
#include <cstdint>

class Bus;
class ErrorList;
class Message;
class Process;

// Delivers at most one message from the bus: reads it when the bus is ready, routes it,
// traces it (mouse moves excepted), hands it to its process's service and deletes it. A
// message no process is found for is deleted unserved. The bus is not touched after
// service, so a process may close channels or delete itself while serving.
void pump(Bus* bus);

// Hands the message to the process's service, which is then the one being served: what it
// asks of others while it serves is asked on its behalf.
void pumpServe(Process* process, Message* message);
// The process whose service is running now (the innermost, when one serves inside another);
// null outside any. Only compared, never called: it may have gone by the time it is asked.
const Process* pumpServing();

// The exit code of a main loop that has ended: the code the program asked for, except that
// an end caused by errors on the list the input endpoints share is a failure, never 0.
[[nodiscard]] int loopExitCode(int requestedCode, const ErrorList& endpointErrors);
