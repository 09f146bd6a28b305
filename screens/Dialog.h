// Dialog: the frame every dialog stands on. Its picture is shown as an overlay over the screen
// that opened it, on Mshow; it greys its owner while it is up and restores it when it goes,
// reports to the owner on "L" and passes on every kind it does not handle. Most carry the
// common bar's help, news and vorn. A dialog builds its own widgets and presses between the
// constructor and finish(); its owning members go before the overlay is hidden, the owner
// restored and the channels closed. The owner nests the greys (Panel::greyTurn), so with two
// dialogs over it, it comes back only when the last has gone.
#pragma once
#include "screens/Screen.h"

#include <cstdint>
#include <memory>
#include <string>

class BitMap;
class Overlay;

class Dialog : public Screen {
  public:
    ~Dialog() override;

    void service(Message* message) override;

    const std::string& name() const { return m_name; }
    Button* help() const { return m_common ? m_common->help : nullptr; }
    Button* news() const { return m_common ? m_common->news : nullptr; }
    Button* vorn() const { return m_common ? m_common->vorn : nullptr; }

  protected:
    // Writes the name to the log, opens the channels ("A" too when answers) and loads the
    // picture for an overlay with its top left corner at corner. The stop line is the name
    // and "::stop()" unless given.
    Dialog(const char* name, Address owner, bool answers, const char* picture, Point corner,
           const char* stopLine = nullptr);

    // Builds the common bar; finish() builds it when the dialog has not done so earlier.
    void buildBar();
    // The bar's help, news and vorn join the push list and act at their press; the owner is
    // greyed; Mshow follows.
    void finish();
    // Greys the owner and asks for Mshow, for a dialog without the bar.
    void finishBare();

    // The dialog's own kinds, looked at first: true when handled.
    virtual bool handle(Message*) { return false; }
    // After the overlay and the widgets are drawn.
    virtual void shown() {}
    // Writes "~" and the name; the derived destructor calls it first.
    void traceGone() const;
    // For a dialog that leaves greying to its owner: the Mgrey or Mrestore of a dialog over
    // this one goes on to the owner, which so stays grey until both have gone. What is still
    // passed on when this one goes is restored with it, for the restore of the dialog over it
    // then comes to an address that is gone.
    void passGrey(Message* message);

    std::unique_ptr<Common> m_common;

  private:
    std::string m_name;
    std::unique_ptr<BitMap> m_picture;
    std::unique_ptr<Overlay> m_overlay;
    bool m_ownerGreyed = false; // the owner had this dialog's Mgrey
    int32_t m_greysPassed = 0;  // greys passed on to the owner and not yet restored
};
