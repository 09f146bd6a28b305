// Screen: what every screen and dialog shares on top of its panel. It holds the channels on
// "M", "L" and "K" (and "A" for a screen that takes the client API's answers), opened in that
// order, and the owner to which it reports; its own address is the id of its "L" channel.
// A screen holds its widgets, pictures, bar and child screens in owning members, declared so
// that they go in the order its trace lines give; the stop line and the closing of the
// channels come last, here, once the members have gone.
// Common: the help, quit, news and vorn buttons that most screens carry.
#pragma once
#include "message/Address.h"
#include "message/Channel.h"
#include "ui/Panel.h"
#include "ui/Rect.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

class Button;
class Common;
class Message;

class Screen : public Panel {
  public:
    ~Screen() override;

    Address self() const { return m_l ? m_l->address() : Address(); }
    Address owner() const { return m_owner; }
    // Writes the stop line, then closes the channels in the order they were opened; nothing
    // once they are closed.
    void stop();

  protected:
    // Writes the trace name to the log (none when empty), then opens the channels. The stop
    // line is the trace name and "::stop()" unless given.
    Screen(const char* traceName, Address owner, bool answers, const char* stopLine = nullptr);

    void sendOwner(Message& message) { m_l->sendto(message, m_owner); }
    void sendSelf(Message& message) { m_l->sendto(message, self()); }
    // What the screen does not handle climbs to its owner unchanged.
    void forward(Message* message) { m_l->sendto(*message, m_owner); }
    // An error display request for text, from this screen; kind picks the error picture.
    void error(const char* text, int kind = 1);
    // A bare message of kind, such as a result without a body, to the owner or to itself.
    void postOwner(uint16_t kind);
    void postSelf(uint16_t kind);

    // The press of button acts, or sends the screen's own message of kind to the owner.
    void onPress(Button* button, std::function<void()> act);
    void onPress(Button* button, uint16_t kind);
    // The bar's help, news and vorn ask the owner for their page, with this screen as its owner.
    void onBarPress(const Common& bar);
    // The bar's help alone, for a screen that lists no other of the bar's buttons.
    void onHelpPress(const Common& bar);

    // A child screen in its slot, with this screen as its owner.
    template <class S, class... A> S* openChild(std::unique_ptr<S>& slot, A&&... args);

    std::unique_ptr<Channel> m_m, m_l, m_k, m_a;
    Address m_owner;

  private:
    std::string m_stopLine;
};

// A screen in its slot, one of a kind at a time: the one there goes before the new one is
// built for owner.
template <class S, class... A> S* openIn(std::unique_ptr<S>& slot, Address owner, A&&... args) {
    slot.reset();
    slot = std::make_unique<S>(owner, std::forward<A>(args)...);
    return slot.get();
}
// The same through a factory of another folder; none is built when there is no factory.
template <class... Args>
void reopen(std::unique_ptr<Process>& slot, Process* (*make)(Address, Args...), Address owner,
            Args... args) {
    slot.reset();
    if (make) slot.reset(make(owner, args...));
}

template <class S, class... A> S* Screen::openChild(std::unique_ptr<S>& slot, A&&... args) {
    return openIn(slot, self(), std::forward<A>(args)...);
}

class Common {
  public:
    Common();
    ~Common();
    Common(const Common&) = delete;
    Common& operator=(const Common&) = delete;

    Button* help = nullptr;
    Button* quit = nullptr;
    Button* news = nullptr;
    Button* vorn = nullptr;
};

// The button look named by its up, down and grey pictures; fatal when the image set has none.
class ImageTriple;
ImageTriple* screenLook(const char* up, const char* down, const char* grey);

// One button of a screen's table: its loader name, rectangle and up, down and grey looks.
struct ButtonRow {
    const char* name;
    Rect rect;
    const char* up;
    const char* down;
    const char* grey;
};
// The button a row describes, on the full-screen frame.
Button* buildButton(const ButtonRow& row);

// A screen's button by the name its tests know it by.
struct NamedButton {
    const char* name;
    Button* button;
};
// The button of the name among own, then the bar's "help", "news", "vorn" and "quit" (none
// when bar is null); null when no button is called so.
Button* namedButton(const char* name, std::initializer_list<NamedButton> own, const Common* bar);
