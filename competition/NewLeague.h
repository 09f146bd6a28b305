// NewLeague: the league form: divisions, promotion places, points, a start date, a length and a
// number of games; a new one, one the player created, or somebody else's, shown read-only.
#pragma once
#include "competition/CompetitionForm.h"
#include "message/Messages.h"
#include "service/record.h"

class NewLeague;
// 1 when the record may be sent; else 0 after the reason went to the form's owner.
[[nodiscard]] int checkNewLeague(NewLeague& form, const league& record, uint8_t mode);

class NewLeague : public CompetitionFormOf<NewLeague, league, Mnewleague_end, checkNewLeague> {
  public:
    // mode 0 new, 1 update, 2 view; name is read when the form shows itself.
    NewLeague(Address owner, uint8_t mode, const char* name);
};
