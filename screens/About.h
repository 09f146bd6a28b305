// About: the client's own about page, with the program's version, in the page viewer.
#pragma once
#include "screens/PageScreen.h"

#include <memory>

class Field;

class About : public PageScreen {
  public:
    explicit About(Address owner);
    ~About() override;

    Field* version() const { return m_version.get(); }

  private:
    std::unique_ptr<Field> m_version;
};
