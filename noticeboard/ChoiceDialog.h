// ChoiceDialog: what the dialogs of the board's filters and of a new proposal share. Each is a
// picture shown as an overlay over the screen that opened it, with the common bar's help, news
// and vorn buttons; it greys its owner while it is up, reports to it on "L" and passes on
// every kind it does not handle. A dialog builds its own widgets between the constructor and
// finish(), and says in clicked() what its buttons do at a release.
#pragma once
#include "screens/Screen.h"

#include <string>

class BitMap;
class Overlay;

// The text that refuses a name holding a character that would change a search filter.
extern const char* const kFilterNameText;
// True when text can stand as one field of a search filter: the service splits a filter at
// ',' and reads '*' as any, and it has no way to quote either.
bool filterNameSafe(const char* text);

class ChoiceDialog : public Screen {
  public:
    ~ChoiceDialog() override;

    void service(Message* message) override;
    void stop();

    const std::string& name() const { return m_name; }
    Button* help() const { return m_common->help; }
    Button* news() const { return m_common->news; }
    Button* vorn() const { return m_common->vorn; }

  protected:
    // Writes the name to the log, opens the channels ("A" too when answers) and loads the
    // picture for an overlay with its top left corner at corner.
    ChoiceDialog(const char* name, Address owner, bool answers, const char* picture, Point corner);

    // Builds the common bar; finish() builds it when the dialog has not done so earlier.
    void buildBar();
    // The bar's help, news and vorn join the push list; the owner is greyed; Mshow follows.
    void finish();

    // The dialog's own kinds, looked at first: true when handled.
    virtual bool handle(Message*) { return false; }
    // After the overlay and the widgets are drawn.
    virtual void shown() {}
    // At a release, before the panel lets the buttons up: the first pressed button acts.
    virtual void clicked() = 0;
    // The bar's help, news and vorn, in that order: true when one was pressed and acted.
    bool barClicked();
    // An error display request for text, from this dialog.
    void error(const char* text, int kind = 1);
    // Writes "~" and the name; the derived destructor calls it first.
    void traceGone() const;
    static bool pressed(const Button* button);
    static void setCursor(int shape);
    // A dialog of this one's own, in its slot (one of a kind at a time).
    template <class D> void openChild(D*& slot) {
        delete slot;
        slot = new D(self());
    }
    template <class D> static void closeChild(D*& slot) {
        delete slot;
        slot = nullptr;
    }

    Common* m_common = nullptr;

  private:
    std::string m_name;
    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
};
