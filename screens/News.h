// News: the service's news page in the page viewer, and the downloads its forms start.
#pragma once
#include "screens/Download.h"
#include "screens/PageScreen.h"

class News : public PageScreen {
  public:
    explicit News(Address owner);
    ~News() override;

    void service(Message* message) override;
    void stop();

    const Download& download() const { return m_download; }

  private:
    void closed() override;

    Download m_download{Download::Texts::Plain};
};
