// CompetitionForm: what the club, ladder, league and knockout forms share. A form opens in one
// of three modes: 0 a new competition (save creates it), 1 one the player created (fetched by
// its name; save writes it back), 2 somebody else's (fetched and shown, continue only). Each
// form gives its widgets as tables whose names are its record's fields, so that one walk over
// them fills the record from the fields and the fields from the record; the form itself adds
// only its check and its end message.
#pragma once
#include "screens/Dialog.h"
#include "screens/KeptText.h"
#include "screens/PendingRequest.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class DataEntry;
class DateRangeField;
class Field;
class IntRangeField;
class TextBox;

// The text fields a form may carry.
enum FormText : uint8_t {
    kCreatorText,
    kNameText,
    kClubText,
    kGameText,
    kProspectusText, // the one text box
    kPasswordText,
    kFormTexts
};

struct FormTextRow {
    FormText role;
    const char* name;
    Rect rect;
    int8_t ring[2]; // place in the focus ring in modes 0 and 1; -1: shown only
};

// A number or date setting: a spin field in modes 0 and 1, a plain field in mode 2.
struct FormSetting {
    const char* name;
    Rect rect;
    int32_t value, minimum, maximum; // a date starts today, goes back no further, has no end
    bool date;
    bool fixedInUpdate;          // shown but not changed in mode 1
    const char* field = nullptr; // the record's field, where it is not named as the setting
};

struct FormLayout {
    const char* className;
    const char* background;
    Point at;
    Rect save, cancel, proceed;
    std::span<const FormTextRow> texts;    // in the order they are built
    std::span<const FormSetting> settings; // likewise, after the texts
    uint8_t recordCode;
    const char* recordName; // the record type's name in the registry's answers
    const char* created;
    const char* updated;
};

class CompetitionForm : public Dialog {
  public:
    ~CompetitionForm() override;

    uint8_t mode() const { return m_mode; }
    // 1 while a create is out, 2 while an update is; 0 otherwise.
    uint8_t pending() const;
    Button* save() const { return m_save.get(); }
    Button* cancel() const { return m_cancel.get(); }
    Button* proceed() const { return m_continue.get(); }
    Common& common() const { return *m_common; }
    Field* field(FormText role) const { return m_fields[role].get(); }
    TextBox* prospectus() const { return m_prospectus.get(); }
    // The setting's spin field (modes 0 and 1), or null.
    IntRangeField* spin(int setting) const;
    DateRangeField* dateSpin(int setting) const;
    // The field that shows the setting in every mode.
    Field* settingField(int setting) const;

    // A failed check's text to the owner; the form's checks return what this returns, 0.
    int refuse(const char* text);
    // A new competition's name: given, and free of what the service's filters read. 1 when
    // it passes; else what refuse returns, with missing the text for no name at all. A form
    // that gives game also needs one chosen.
    int checkNewName(uint8_t mode, const char* name, const char* missing,
                     const char* game = nullptr);
    // The setting's number as its field's text gives it, stored in 16 bits.
    int16_t number(int setting) const;
    // The setting's date text as its field shows it, at most 8 characters.
    std::string date(int setting) const;
    // The text of a field or of the prospectus, lines joined with "\n".
    std::string text(FormText role) const;
    // Whether the player changed the text from what the found record showed; in a new
    // competition's form every text is his.
    bool edited(FormText role) const { return m_kept[role].edited(text(role)); }

  protected:
    CompetitionForm(const FormLayout& layout, Address owner, uint8_t mode, const char* name);

    // 1 when the record may be sent; else 0 after the reason went to the owner.
    virtual int check(const void* record) = 0;
    virtual void sendEnd() = 0;

    const FormLayout& m_layout;

  private:
    // The widgets of one setting: a spin field, or a plain field in mode 2; the entry lists
    // a field that is shown only.
    struct SettingWidgets {
        std::unique_ptr<IntRangeField> spin;
        std::unique_ptr<DateRangeField> date;
        std::unique_ptr<Field> plain;
        std::unique_ptr<DataEntry> entry;
    };

    bool handle(Message* message) override;
    void shown() override;

    // The zero-filled record with the constructor's name as its key.
    const void* keyRecord(const char* name);
    // The record from the fields, zero-filled first; the creator is the signed-on player.
    const void* buildRecord();
    // The fields from a found record, each cut to its field, never read past the record's
    // own width.
    void showRecord(const void* record);
    void showText(FormText role, const std::string& text);
    void showNumber(int setting, int32_t value);
    void showDate(int setting, const std::string& text);
    void build();
    void buildSettings();
    void saveRecord();
    // True when record answers the find this form has out (or gave up on): its name is the
    // one asked for.
    bool ownFind(const void* record) const;
    void found(Message* message);
    // An Acreate or Aupdate of the record type object: one of another type is another
    // screen's.
    void answered(Message* message, const char* object, const char* text, uint16_t answer);
    // The request failed or was given up: the player is told, and the form is free again.
    void failed(const char* text, bool finding);
    // The pointer back; the request out finished too when ends.
    void pointerBack(bool ends);
    void tick();
    void trace(const char* what) const;
    // The shown-only list: the fields outside the focus ring, then the plain settings.
    void enterEntries();
    const SettingWidgets* settingAt(int setting) const;

    uint8_t m_mode;
    const char* m_name;
    // The find, create or update out, by the kind of its answer.
    PendingRequest m_request;
    bool m_fetched = false;     // the record has arrived and is shown
    bool m_findFailed = false;  // the find was refused or given up: no record will be shown
    bool m_failureSeen = false; // the player has dismissed that failure
    std::unique_ptr<Button> m_save;
    std::unique_ptr<Button> m_cancel;
    std::unique_ptr<Button> m_continue;
    std::unique_ptr<Field> m_fields[kFormTexts];
    std::unique_ptr<TextBox> m_prospectus;
    // Declared after what they refer to, so that they go first.
    std::unique_ptr<DataEntry> m_entries[kFormTexts];
    std::vector<SettingWidgets> m_settings; // one a setting of the layout
    bool m_inRing[kFormTexts] = {};
    KeptText m_kept[kFormTexts];       // the found record's texts
    std::vector<KeptText> m_keptDates; // likewise the dates, a setting each
    std::vector<uint8_t> m_record;     // the record of the last find, create or update
};

// One form of the family: Record its registry record, End the message that ends it, Check the
// form's own check of a record about to be sent.
template <class Form, class Record, class End, int (*Check)(Form&, const Record&, uint8_t)>
class CompetitionFormOf : public CompetitionForm {
  protected:
    CompetitionFormOf(const FormLayout& layout, Address owner, uint8_t mode, const char* name)
        : CompetitionForm(layout, owner, mode, name) {}

  private:
    int check(const void* record) override {
        return Check(static_cast<Form&>(*this), *static_cast<const Record*>(record), mode());
    }
    void sendEnd() override {
        End end;
        sendOwner(end);
    }
};
