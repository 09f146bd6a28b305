// NewKnockout: the knockout form: the number of entries, a length and the date of the draw; a new
// one, one the player created, or somebody else's, shown read-only.
#pragma once
#include "competition/CompetitionForm.h"
#include "message/Messages.h"
#include "service/record.h"

class NewKnockout;
// 1 when the record may be sent; else 0 after the reason went to the form's owner.
[[nodiscard]] int checkNewKnockout(NewKnockout& form, const knockout& record, uint8_t mode);

class NewKnockout
    : public CompetitionFormOf<NewKnockout, knockout, Mnewknockout_end, checkNewKnockout> {
  public:
    // mode 0 new, 1 update, 2 view; name is read when the form shows itself.
    NewKnockout(Address owner, uint8_t mode, const char* name);
};
