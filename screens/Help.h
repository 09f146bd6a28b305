// Help: the client's own help pages in the page viewer.
#pragma once
#include "screens/PageScreen.h"

class DispError;

class Help : public PageScreen {
  public:
    explicit Help(Address owner);
    ~Help() override;

    void service(Message* message) override;
    void stop();

    DispError* dispError() const { return m_dispError; }

  private:
    void closed() override;

    DispError* m_dispError = nullptr;
};
