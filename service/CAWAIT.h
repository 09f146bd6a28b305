// CAWAIT: a process's blocking wait, inside one service call, for one message kind on the
// service link "C". Messages of other kinds go to the aservice callback; poll runs while
// nothing arrives. The screens are not redrawn meanwhile, so the wait has a time limit
// (vkWaitLimits.reply, "operation timed out") and ends when abort is set.
#pragma once
#include <cstdint>

class Message;
class Process;

using CawaitPoll = int32_t (*)(Process* process);
using CawaitService = int32_t (*)(Message* message, Process* process);

// 0 when a message of the kind arrived; a callback's nonzero result; -1 when there is no link,
// the link reported an error or ended, the wait timed out or abort was set.
[[nodiscard]] int32_t CAWAIT(uint16_t kind, Process* process, CawaitPoll poll,
                             CawaitService aservice);
// The message that ended the last wait, owned by CAWAIT until its next call; null for none.
Message* cawait_message();
// Whether the last failed wait ran out of time.
bool cawait_timed_out();
