// The board's filter and proposal dialogs' component tests: the board fixture with one dialog
// open over the recording owner, the service's date set by hand, and the spin fields and the
// game list set as the player would leave them.
#pragma once
#include "board_fixture.h"

#include "screens/Dialog.h"
#include "ui/Field.h"
#include "ui/RangeField.h"
#include "ui/ScrollBox.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dialogtest {

using namespace boardtest;

class DialogTest : public BoardTest {
  protected:
    void TearDown() override {
        dialog.reset();
        BoardTest::TearDown();
    }
    // A new dialog over the owner, shown.
    template <class D, class... Args> D* open(Args... args) {
        dialog.reset();
        serve();
        auto* d = new D(owner->self(), args...);
        dialog.reset(d);
        serve();
        return d;
    }
    void close() {
        dialog.reset();
        serve();
    }
    // Year counted from 1900, month 0 to 11.
    void serviceDate(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
        param->serviceYear = year;
        param->serviceMonth = month;
        param->serviceDay = day;
        param->serviceHour = hour;
        param->serviceMinute = minute;
        param->serviceSecond = second;
    }
    // The games installed here, in this order in game.dat (the list sorts them).
    void games(const std::vector<std::string>& names) {
        std::string ini = "[comms]\n  port=COM2\n  speed=9600\n  ip_address=localhost\n"
                          "[modem]\n  init=ATZ\n[dial]\n  prefix=9,\n  number=5550100\n[games]\n",
                    dat;
        for (const std::string& n : names) {
            ini += "  " + n + "=games\\" + n + ",play.exe\n";
            dat += n + ",A\n";
        }
        screentest::put("vornakel.ini", ini);
        screentest::put("game.dat", dat);
        delete param;
        param = new Param;
        (void)param->read();
        ASSERT_EQ(param->readUsers(), 0);
        param->nickname = "ALF";
    }
    static void setNumber(IntRangeField* spin, int value) {
        (void)spin->field->SetText(spin->SetValue(value));
    }
    static void setMonth(MonthConstField* spin, int month) {
        for (int i = 0; i < 12 && spin->GetValue() != month; ++i)
            (void)spin->field->SetText(spin->Next());
    }
    // A click on a line of a list whose rectangle is where; false when no row shows it.
    static bool clickLine(Process* screen, ScrollBox* box, Rect where, int line) {
        for (int y = where.y; y < where.y + where.height; ++y)
            if (box->HitTest(Point(int16_t(where.x + 2), int16_t(y))) == line) {
                click(screen, Point(int16_t(where.x + 2), int16_t(y)));
                return true;
            }
        return false;
    }
    // The answers the owner got, each as its kind's name and printed body.
    std::vector<std::string> answers() const {
        std::vector<std::string> out;
        for (const Got& g : owner->got)
            if (g.kind != kind::Mgrey && g.kind != kind::Mrestore)
                out.push_back(std::string(messageName(g.kind)) + g.body);
        return out;
    }
    // want with its "#" replaced by the dialog's own address, as error requests carry it.
    static std::string withSelf(std::string want, const Dialog* d) {
        const size_t hash = want.find('#');
        if (hash != std::string::npos) want.replace(hash, 1, std::to_string(d->self().value()));
        return want;
    }
    // A point inside every dialog's picture where no widget lies.
    static constexpr Point kEmpty{200, 160};

    std::unique_ptr<Process> dialog;
};

} // namespace dialogtest
