// KeptText: a text that a form shows from a record the service gave, kept beside what its
// field gave back once it showed it. A field left as it was shown goes back as the record
// held it, whatever its widget made of it (cut to its width, laid over lines); what the player
// changed goes back as the field has it. Other clients of the service write bytes that no key
// here types (a carriage return, a tab, a letter past ASCII): the checks of what may be typed
// look only at what the player typed, never at those.
#pragma once
#include <string>

class KeptText {
  public:
    // A record filled the field with came, and the field then gave back shown.
    void keep(std::string came, std::string shown);
    bool kept() const { return m_kept; }
    const std::string& came() const { return m_came; }
    // Whether now, the field's text, is other than what it showed of the record; every text is
    // the player's own while no record filled its field.
    bool edited(const std::string& now) const { return !m_kept || now != m_shown; }
    // What goes into the record for now.
    const std::string& saved(const std::string& now) const { return edited(now) ? now : m_came; }
    // Whether each byte of now that no key types came from the record, in its order: then all
    // that the player added can be typed. lines: a line break is the player's own too.
    bool typedOnly(const std::string& now, bool lines) const;

  private:
    bool m_kept = false;
    std::string m_came;
    std::string m_shown;
};

// A form that saves a found record refuses to save before it has arrived: its blank fields
// would blank the record.
constexpr const char* kDetailsNotArrivedText = "Please wait until the details have arrived";

// A byte a key types into a field: printable ASCII, and a line break where lines are allowed.
inline bool typeable(unsigned char c, bool lines) {
    return (c >= 32 && c <= 126) || (lines && c == '\n');
}
