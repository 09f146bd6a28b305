// News: the service's news page in the page viewer, and the downloads its forms start.
#pragma once
#include "screens/Download.h"
#include "screens/PageScreen.h"

class News : public PageScreen {
  public:
    explicit News(Address owner);
    ~News() override;

    const Download& download() const { return m_download; }

  private:
    bool handle(Message* message) override;
    bool boardBeneath() const override;

    // A download still going takes its dialog and temporary copy with it before the page goes.
    Download m_download{Download::Texts::Plain};
};
