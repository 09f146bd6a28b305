// NewLadder: the ladder form: its game, club and four numbers beside the club form's texts; a new
// one, one the player created, or somebody else's, shown read-only.
#pragma once
#include "competition/CompetitionForm.h"
#include "message/Messages.h"
#include "service/record.h"

class NewLadder;
// 1 when the record may be sent; else 0 after the reason went to the form's owner.
[[nodiscard]] int checkNewLadder(NewLadder& form, const ladder& record, uint8_t mode);

class NewLadder : public CompetitionFormOf<NewLadder, ladder, Mnewladder_end, checkNewLadder> {
  public:
    // mode 0 new, 1 update, 2 view; name is read when the form shows itself.
    NewLadder(Address owner, uint8_t mode, const char* name);
};
