// BaseFilter: the four filters of the board's search (which game, who proposed, when, and for
// which skill range), each shown in a field over the board's own and chosen in a dialog opened
// by the arrow beside it. Search composes the search filter and hands it to the board with the
// four texts; cancel leaves the board's search as it was.
#pragma once
#include "base/String.h"
#include "screens/Dialog.h"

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

    Button* search() const { return m_search; }
    Button* cancel() const { return m_cancel; }
    // 0 game, 1 proposer, 2 time, 3 skill.
    Button* arrow(int i) const { return m_arrows[i]; }
    Field* field(int i) const { return m_fields[i]; }
    const std::string& dateFrom() const { return m_dateFrom; }
    const std::string& dateTo() const { return m_dateTo; }
    const std::string& nickFilter() const { return m_nickFilter; }
    const std::string& clubFilter() const { return m_clubFilter; }
    int32_t clubFlag() const { return m_clubFlag; }
    Process* dialog(int i) const;

  private:
    bool handle(Message* message) override;
    void clicked() override;
    void searchPressed();
    void readTime(const char* text);
    void readSkill(const char* text);
    void setRange(int fromDay, int fromMonth, int toDay, int toMonth);
    void onTime(Message* message);
    void onProposer(Message* message);

    Button* m_search = nullptr;
    Button* m_cancel = nullptr;
    Button* m_arrows[4] = {};
    Field* m_fields[4] = {};
    FilterGame* m_gameDialog = nullptr;
    FilterProposer* m_proposerDialog = nullptr;
    FilterTime* m_timeDialog = nullptr;
    FilterSkill* m_skillDialog = nullptr;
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
