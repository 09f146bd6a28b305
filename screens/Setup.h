// Setup: the client's own settings dialog, opened from the nickname screen before a
// connection. It shows the games of game.dat, installed (with their paths) or available, the
// modem types of modem.dat with the initialisation string, the dial prefix, the COM port and
// the line speed, as vornakel.ini holds them; Save checks the choices and writes them back
// into vornakel.ini, keeping every other section and key, and the owner then reconfigures
// the running client.
#pragma once
#include "base/String.h"
#include "config/DatFile.h"
#include "config/IniFile.h"
#include "config/Param.h"
#include "screens/Screen.h"

#include <cstdint>
#include <memory>

class BitMap;
class Field;
class ListBox;
class Overlay;

class Setup : public Screen {
  public:
    // The part of a list a box shows: the element on its first line and on its last filled one.
    struct Window {
        int32_t firstShown = 0;
        int32_t lastShown = -1;
    };

    explicit Setup(Address owner);
    ~Setup() override;

    void service(Message* message) override;
    void stop();
    void populate();
    // 1 when the choices can be saved; else 0, after one error went to the owner.
    [[nodiscard]] int validate();
    // The choices into the vornakel.ini image; the file is written by the save.
    void write();

    // Where element p of a list of t shows in a box of n lines.
    static Window place(int32_t p, int32_t n, int32_t t);

    // For the tests and the trace.
    ListBox* availableBox() const { return m_gameBox; }
    ListBox* installedBox() const { return m_installedBox; }
    ListBox* modemBox() const { return m_modemBox; }
    Field* pathField(int i) const { return i >= 0 && i < m_pathCount ? m_paths[i] : nullptr; }
    int32_t pathCount() const { return m_pathCount; }
    Field* modemField() const { return m_modemType; }
    Field* initField() const { return m_init; }
    Field* phoneField() const { return m_phone; }
    Button* portButton(int i) const { return i >= 0 && i < 4 ? m_ports[i] : nullptr; }
    Button* speedButton(int i) const { return i >= 0 && i < 4 ? m_speeds[i] : nullptr; }
    const StringArray& available() const { return m_available; }
    const GameList& installed() const { return m_installed; }
    const StringArray& modems() const { return m_modems; }
    const Window& availableWindow() const { return m_availableWindow; }
    const Window& installedWindow() const { return m_installedWindow; }
    const Window& modemWindow() const { return m_modemWindow; }
    Common* common() const { return m_common; }

  private:
    enum Push {
        Save,
        Cancel,
        GameUp,
        GameDown,
        Add,
        Remove,
        InstalledUp,
        InstalledDown,
        ModemUp,
        ModemDown,
        PushCount
    };

    void save();
    void add();
    void remove();
    void scrollUp(int box);
    void scrollDown(int box);
    void modemRefresh();
    void error(const char* text);
    // The box's list as names: its length and element i.
    int32_t lengthOf(int box) const;
    const char* nameOf(int box, int32_t i) const;
    ListBox* boxOf(int box) const;
    Window& windowOf(int box);
    // Lines (and for the installed box the path fields) from the window's first element on.
    void fill(int box);
    void storePaths();
    void showPaths();

    BitMap* m_picture = nullptr;
    Overlay* m_overlay = nullptr;
    Common* m_common = nullptr;
    Button* m_push[PushCount] = {};
    Button* m_ports[4] = {};
    Button* m_speeds[4] = {};
    ListBox* m_gameBox = nullptr;
    ListBox* m_installedBox = nullptr;
    ListBox* m_modemBox = nullptr;
    StringArray m_available;
    GameList m_installed;
    StringArray m_modems;
    Window m_availableWindow, m_installedWindow, m_modemWindow;
    int32_t m_pathCount = 0;
    Field** m_paths = nullptr;
    char (*m_pathNames)[16] = nullptr;
    Field* m_modemType = nullptr;
    Field* m_init = nullptr;
    Field* m_phone = nullptr;
    DatFile m_gameDat{"game.dat"};
    DatFile m_modemDat{"modem.dat"};
    IniFile m_ini{"vornakel.ini"};
    // Set when vornakel.ini is there but could not be read whole: a save would lose the rest.
    bool m_iniUnreadable = false;
};

// The nickname screen's way to open the dialog.
Process* openSetup(Address owner);
