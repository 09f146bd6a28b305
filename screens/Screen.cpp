/*
 * Ties a screen to its message channels and its owner, and builds the buttons that screens share.
 * A screen opens its channels on construction, sends through the one on localBus, and closes them
 * in stop(), called directly or by the destructor. Button presses are kept as a list of rows, a
 * button with the action to run. Buttons come from ButtonRow tables, whose picture names are
 * checked against the image set before the button is made.
 */
#include "screens/Screen.h"

#include "base/log.h"
#include "message/Messages.h"
#include "message/QueueBus.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/ImageSet.h"
#include "ui/KeyboardBus.h"
#include "ui/MouseBus.h"
#include "ui/loaders.h"

#include <cstring>

Screen::Screen(const char* traceName, Address owner, bool answers, const char* stopLine)
    : m_owner(owner),
      m_stopLine(stopLine ? stopLine : std::string(traceName ? traceName : "") + "::stop()") {
    if (traceName && *traceName) logStream << traceName << std::endl;
    // Each opening makes this screen the newest opener, so the input goes to it from now on.
    m_m = std::make_unique<Channel>(mouseBus, this);
    m_l = std::make_unique<Channel>(localBus, this);
    m_k = std::make_unique<Channel>(keyboardBus, this);
    // Without answers m_a stays null, which stop() allows for.
    if (answers) m_a = std::make_unique<Channel>(vkA, this);
}

Screen::~Screen() {
    stop();
}

void Screen::stop() {
    // The destructor calls stop() again after a direct call; with the channels gone it returns
    // here, so the stop line is written once.
    if (!m_m && !m_l && !m_k && !m_a) return;
    // A screen whose stop says nothing writes no line for it.
    if (!m_stopLine.empty()) logStream << m_stopLine << std::endl;
    m_m.reset();
    m_l.reset();
    m_k.reset();
    m_a.reset();
}

// A null text is sent as an empty string. The id and the sending both need m_l, so an error must
// go out before stop().
void Screen::error(const char* text, int kind) {
    Mdisperror message(String(text ? text : ""), self().value(), kind);
    sendOwner(message);
}

void Screen::postOwner(uint16_t kind) {
    std::unique_ptr<Message> message(newMessage(kind, nullptr));
    if (message) sendOwner(*message);
}

void Screen::postSelf(uint16_t kind) {
    std::unique_ptr<Message> message(newMessage(kind, nullptr));
    if (message) sendSelf(*message);
}

void Screen::onPress(Button* button, std::function<void()> act) {
    presses.push_back({button, std::move(act)});
}

void Screen::onPress(Button* button, uint16_t kind) {
    // The action holds a pointer to this screen, so the row must not outlive it.
    onPress(button, [this, kind] { postOwner(kind); });
}

void Screen::onHelpPress(const Common& bar) {
    onPress(bar.help, [this] {
        Mhelp help(self().value());
        sendOwner(help);
    });
}

void Screen::onBarPress(const Common& bar) {
    onHelpPress(bar);
    onPress(bar.news, [this] {
        Mnews news(self().value());
        sendOwner(news);
    });
    onPress(bar.vorn, [this] {
        Mabout about(self().value());
        sendOwner(about);
    });
}

ImageTriple* screenLook(const char* up, const char* down, const char* grey) {
    ImageTriple* triple = imageSet ? imageSet->Find(up) : nullptr;
    const ImageLook* look = nullptr;
    // Find gives only the triple, so the slots are walked to reach its picture names. When nothing
    // is found the loop is skipped, look stays null and the call ends in loader_failed, as a wrong
    // down or grey name does.
    for (int slot = 0; triple && slot < ImageSet::kLooks; ++slot)
        if (imageSet->Triple(slot) == triple) look = ImageSet::Look(slot);
    if (!look || std::strcmp(look->down, down) != 0 || std::strcmp(look->grey, grey) != 0)
        loader_failed("screenLook failed: ", "Cannot load Button: ", up);
    return triple;
}

Button* buildButton(const ButtonRow& row) {
    return new_Button(row.name, displaySet->full_frame, row.rect,
                      screenLook(row.up, row.down, row.grey));
}

namespace {
// Built in this order: quit, news, help, vorn.
constexpr ButtonRow kQuit{"quit", {563, 29, 49, 69}, "quiticup", "quiticdn", "quiticgr"};
constexpr ButtonRow kNews{"news", {91, 390, 49, 69}, "newsicup", "newsicdn", "newsicgr"};
constexpr ButtonRow kHelp{"help", {33, 390, 49, 69}, "hlpiup", "hlpidn", "hlpigr"};
constexpr ButtonRow kVorn{"vorn", {549, 374, 78, 95}, "vornicup", "vornicdn", "vornicgr"};

} // namespace

Common::Common() {
    logStream << "Common" << std::endl;
    quit = buildButton(kQuit);
    news = buildButton(kNews);
    help = buildButton(kHelp);
    vorn = buildButton(kVorn);
}

// The order is help, quit, news, vorn, to match the trace lines; it is not the order of building.
Common::~Common() {
    logStream << "~Common" << std::endl;
    delete help;
    logStream << "after ~helpbt" << std::endl;
    delete quit;
    logStream << "after ~quitbt" << std::endl;
    delete news;
    logStream << "after ~newsbt" << std::endl;
    delete vorn;
    logStream << "after ~vornbt" << std::endl;
}

Button* namedButton(const char* name, std::initializer_list<NamedButton> own, const Common* bar) {
    // Own buttons are searched first, so one called "help" would hide the bar's. The name must not
    // be null, as strcmp reads it.
    for (const NamedButton& n : own)
        if (std::strcmp(n.name, name) == 0) return n.button;
    if (!bar) return nullptr;
    for (const NamedButton& n : {NamedButton{"help", bar->help},
                                 {"news", bar->news},
                                 {"vorn", bar->vorn},
                                 {"quit", bar->quit}})
        if (std::strcmp(n.name, name) == 0) return n.button;
    return nullptr;
}
