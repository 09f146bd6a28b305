// Screen: what every screen and dialog shares on top of its panel. It holds the channels on
// "M", "L" and "K" (and "A" for a screen that takes the client API's answers), opened in that
// order, and the owner to which it reports; its own address is the id of its "L" channel.
// Common: the help, quit, news and vorn buttons that most screens carry.
#pragma once
#include "message/Address.h"
#include "message/Channel.h"
#include "ui/Panel.h"
#include "ui/Rect.h"

#include <initializer_list>
#include <memory>

class Button;
class Message;

class Screen : public Panel {
  public:
    ~Screen() override;

    Address self() const { return m_l ? m_l->address() : Address(); }
    Address owner() const { return m_owner; }

  protected:
    // Writes the trace name to the log (none when empty), then opens the channels.
    Screen(const char* traceName, Address owner, bool answers);

    void sendOwner(Message& message) { m_l->sendto(message, m_owner); }
    void sendSelf(Message& message) { m_l->sendto(message, self()); }
    // What the screen does not handle climbs to its owner unchanged.
    void forward(Message* message) { m_l->sendto(*message, m_owner); }
    // Writes the stop line, then closes the channels in the order they were opened.
    void closeChannels(const char* stopLine);

    std::unique_ptr<Channel> m_m, m_l, m_k, m_a;
    Address m_owner;
};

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
