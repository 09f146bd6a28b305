// The competition forms' component tests: a form on the headless display over the recording
// owner, the records it sends read back from the listening link, and the registry's answers
// handed to it as the main loop would.
#pragma once
#include "tests/noticeboard/board_fixture.h"

#include "competition/CompetitionForm.h"
#include "message/RecordTable.h"
#include "ui/DataEntry.h"
#include "ui/Field.h"
#include "ui/RangeField.h"
#include "ui/TextBox.h"

#include <memory>

namespace formtest {
using namespace boardtest;

class FormTest : public BoardTest {
  protected:
    void TearDown() override {
        form.reset();
        BoardTest::TearDown();
    }
    template <class F> F* open(uint8_t mode, const char* name = "") {
        form.reset();
        serve();
        (void)displaySet->display->SetCursor(kCursorPointer);
        auto* made = new F(owner->self(), mode, name);
        form.reset(made);
        serve();
        return made;
    }
    // The registry's answer to the find: the record, then the table forgets it.
    template <class T> void found(const char* type, const T& record) {
        const int32_t handle = recordTable().add(&record);
        answer(Afind(String(type), handle));
        recordTable().remove(handle);
    }
    // The record of the last registry request of the kind, unpacked.
    template <class T, int32_t (*Unpack)(const uint8_t*, T*, int32_t)>
    bool lastSent(uint8_t kind, T& out) {
        for (auto it = sent().rbegin(); it != sent().rend(); ++it)
            if (it->packet.kind == kind) {
                out = T{};
                return Unpack(it->packet.u.obj.data, &out, it->packet.u.obj.size) > 0;
            }
        return false;
    }
    int count(uint8_t kind) {
        int n = 0;
        for (const SentPacket& p : sent()) n += p.packet.kind == kind;
        return n;
    }
    void setNumber(int setting, int32_t value) {
        IntRangeField* spin = form->spin(setting);
        (void)spin->field->SetText(spin->SetValue(value));
    }
    void setText(FormText role, const char* text) {
        if (role == kProspectusText)
            (void)form->prospectus()->SetText(text);
        else
            (void)form->field(role)->SetText(text);
    }
    void save() {
        click(form.get(), form->save());
        serve();
    }
    std::string lastError() const {
        const std::vector<std::string> all = errors();
        return all.empty() ? "(none)" : all.back();
    }
    // Clock ticks of the noticeboard, three seconds each.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            Mtime tick;
            form->service(&tick);
        }
        serve();
    }

    std::unique_ptr<CompetitionForm> form;
};

} // namespace formtest
