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
#include "screens/Dialog.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Field;
class ListBox;

class Setup : public Dialog {
  public:
    // The part of a list a box shows: the element on its first line and on its last filled one.
    struct Window {
        int32_t firstShown = 0;
        int32_t lastShown = -1;
    };

    explicit Setup(Address owner);
    ~Setup() override;

    void populate();
    // 1 when the choices can be saved; else 0, after one error went to the owner.
    [[nodiscard]] int validate();
    // The choices into the vornakel.ini image; the file is written by the save.
    void write();

    // Where element p of a list of t shows in a box of n lines.
    static Window place(int32_t p, int32_t n, int32_t t);

    // For the tests and the trace.
    ListBox* availableBox() const { return m_gameBox.get(); }
    ListBox* installedBox() const { return m_installedBox.get(); }
    ListBox* modemBox() const { return m_modemBox.get(); }
    Field* pathField(int i) const {
        return i >= 0 && i < m_pathCount ? m_paths[size_t(i)].get() : nullptr;
    }
    int32_t pathCount() const { return m_pathCount; }
    Field* modemField() const { return m_modemType.get(); }
    Field* initField() const { return m_init.get(); }
    Field* phoneField() const { return m_phone.get(); }
    Button* portButton(int i) const { return i >= 0 && i < 4 ? m_ports[size_t(i)].get() : nullptr; }
    Button* speedButton(int i) const {
        return i >= 0 && i < 4 ? m_speeds[size_t(i)].get() : nullptr;
    }
    const StringArray& available() const { return m_available; }
    const GameList& installed() const { return m_installed; }
    const StringArray& modems() const { return m_modems; }
    const Window& availableWindow() const { return m_availableWindow; }
    const Window& installedWindow() const { return m_installedWindow; }
    const Window& modemWindow() const { return m_modemWindow; }
    Common* common() const { return m_common.get(); }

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

    bool handle(Message* message) override;

    void save();
    void add();
    void remove();
    void scrollUp(int box);
    void scrollDown(int box);
    void modemRefresh();
    // The box's list as names: its length and element i.
    int32_t lengthOf(int box) const;
    const char* nameOf(int box, int32_t i) const;
    ListBox* boxOf(int box) const;
    Window& windowOf(int box);
    // Lines (and for the installed box the path fields) from the window's first element on.
    void fill(int box);
    void storePaths();
    void showPaths();

    // None of these writes a trace line or draws as it goes, so their order is free; the
    // overlay, picture and bar go after them.
    std::array<std::unique_ptr<Button>, PushCount> m_push;
    std::array<std::unique_ptr<Button>, 4> m_ports;
    std::array<std::unique_ptr<Button>, 4> m_speeds;
    std::unique_ptr<ListBox> m_gameBox;
    std::unique_ptr<ListBox> m_installedBox;
    std::unique_ptr<ListBox> m_modemBox;
    StringArray m_available;
    GameList m_installed;
    StringArray m_modems;
    Window m_availableWindow, m_installedWindow, m_modemWindow;
    int32_t m_pathCount = 0;
    std::vector<std::string> m_pathNames; // the loader keeps the name: they outlive the fields
    std::vector<std::unique_ptr<Field>> m_paths; // one per line of the installed box
    std::unique_ptr<Field> m_modemType;
    std::unique_ptr<Field> m_init;
    std::unique_ptr<Field> m_phone;
    DatFile m_gameDat{"game.dat"};
    DatFile m_modemDat{"modem.dat"};
    IniFile m_ini{"vornakel.ini"};
    // Set when vornakel.ini is there but could not be read whole: a save would lose the rest.
    bool m_iniUnreadable = false;
};

// The nickname screen's way to open the dialog.
Process* openSetup(Address owner);
