// The skill dialogs: a range of skill levels 1 to 10 on a slider with two thumbs. The track's
// 300 pixels are cut by 30 into ten levels; each thumb rests on one of the eleven boundaries,
// and the range is the levels between them. FilterSkill chooses the board search's range,
// NewSkill a new proposal's. Both start at 1 to 10.
#pragma once
#include "screens/Dialog.h"

#include <memory>

class Slider;

class SkillDialog : public Dialog {
  public:
    ~SkillDialog() override;

    Button* ok() const { return m_ok.get(); }
    Button* cancel() const { return m_cancel.get(); }
    Slider* slider() const { return m_slider.get(); }

  protected:
    SkillDialog(Address owner, bool filter);

  private:
    bool handle(Message* message) override;
    void buildSlider();
    void okPressed();

    bool m_filter;
    std::unique_ptr<Button> m_ok, m_cancel;
    std::unique_ptr<Slider> m_slider;
};

class FilterSkill : public SkillDialog {
  public:
    explicit FilterSkill(Address owner) : SkillDialog(owner, true) {}
};

class NewSkill : public SkillDialog {
  public:
    explicit NewSkill(Address owner) : SkillDialog(owner, false) {}
};
