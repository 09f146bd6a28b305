// About: the client's own about page, with the program's version, in the page viewer.
#pragma once
#include "screens/PageScreen.h"

class Field;

class About : public PageScreen {
  public:
    explicit About(Address owner);
    ~About() override;

    void service(Message* message) override;
    void stop();

    Field* version() const { return m_version; }

  private:
    void closed() override;

    Field* m_version = nullptr;
};
