// NewClub: the club form: a new club, a club the player created, or somebody else's, shown
// read-only. A club's password is what GetPassword asks for before anyone joins it.
#pragma once
#include "competition/CompetitionForm.h"
#include "message/Messages.h"
#include "service/record.h"

class NewClub;
// 1 when the record may be sent; else 0 after the reason went to the form's owner.
[[nodiscard]] int checkNewClub(NewClub& form, const club& record, uint8_t mode);

class NewClub : public CompetitionFormOf<NewClub, club, Mnewclub_end, checkNewClub> {
  public:
    // mode 0 new, 1 update, 2 view; name is read when the form shows itself.
    NewClub(Address owner, uint8_t mode, const char* name);
};
