// Help: the client's own help pages in the page viewer.
#pragma once
#include "screens/PageScreen.h"

class Help : public PageScreen {
  public:
    explicit Help(Address owner);
    ~Help() override;
};
