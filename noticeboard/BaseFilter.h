// BaseFilter: the four filters of the board's search (which game, who proposed, when, and for
// which skill range), each shown in a field over the board's own and chosen in a dialog opened
// by the arrow beside it. Search composes the search filter and hands it to the board with the
// four texts; cancel leaves the board's search as it was.
#pragma once
#include "base/String.h"
#include "screens/Dialog.h"

#include <memory>
#include <string>

class Field;
class FilterGame;
class FilterProposer;
class FilterSkill;
class FilterTime;

class BaseFilter : public Dialog {
  public:
    BaseFilter(Address owner, const char* game, const char* proposer, const char* time,
               const char* skill, int32_t clubFlag);
    ~BaseFilter() override;

    // The search filter the fields and values make, for the signed-on player.
    std::string searchText() const;

    Button* search() const { return m_search.get(); }
    Button* cancel() const { return m_cancel.get(); }
    // 0 game, 1 proposer, 2 time, 3 skill.
    Button* arrow(int i) const { return m_arrows[i].get(); }
    Field* field(int i) const { return m_fields[i].get(); }
    const std::string& dateFrom() const { return m_dateFrom; }
    const std::string& dateTo() const { return m_dateTo; }
    const std::string& nickFilter() const { return m_nickFilter; }
    const std::string& clubFilter() const { return m_clubFilter; }
    int32_t clubFlag() const { return m_clubFlag; }
    Process* dialog(int i) const;

  private:
    bool handle(Message* message) override;
    void searchPressed();
    void readTime(const char* text);
    void readSkill(const char* text);
    void setRange(int fromDay, int fromMonth, int toDay, int toMonth);
    void onTime(Message* message);
    void onProposer(Message* message);

    // An open dialog goes after the widgets: declared in the reverse of that order.
    std::unique_ptr<FilterSkill> m_skillDialog;
    std::unique_ptr<FilterTime> m_timeDialog;
    std::unique_ptr<FilterProposer> m_proposerDialog;
    std::unique_ptr<FilterGame> m_gameDialog;
    std::unique_ptr<Button> m_search, m_cancel;
    std::unique_ptr<Button> m_arrows[4];
    std::unique_ptr<Field> m_fields[4];
    std::string m_dateFrom; // both empty for NOW and TODAY
    std::string m_dateTo;
    const char* m_rangeRefused = nullptr; // why the range cannot be searched, or null
    int32_t m_skillMin = 1;
    int32_t m_skillMax = 10;
    std::string m_gameFilter = "*";
    std::string m_nickFilter = "*";
    std::string m_clubFilter = "*";
    int32_t m_clubFlag = 0;
};
