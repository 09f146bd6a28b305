/*
 * Lets the player choose installed games, a modem, a comms port and a speed, and saves the choice
 * to an ini file. populate() reads game.dat, modem.dat and the ini file, then splits the game
 * names into an available and an installed list. Each list box shows a stretch of its list, held
 * as a Window of first and last index, and the path fields follow the installed box line by line.
 * add() and remove() move a game between the two lists and place the windows so that it can be
 * seen. save() takes the typed paths back into the list, validates, writes the ini file and only
 * then tells the owner.
 */
#include "screens/Setup.h"

#include "base/log.h"
#include "message/Messages.h"
#include "platform/files.h"
#include "ui/BitMap.h"
#include "ui/Button.h"
#include "ui/DisplaySet.h"
#include "ui/Field.h"
#include "ui/Font.h"
#include "ui/ListBox.h"
#include "ui/Overlay.h"
#include "ui/loaders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// In the order of Setup::Push.
constexpr ButtonRow kPush[] = {
    {"save", {302, 402, 95, 19}, "bsaveup", "bsavedo", "bsavebl"},
    {"cancel", {302, 428, 95, 19}, "bcancup", "bcancdo", "bcancbl"},
    {"gameup", {263, 55, 20, 19}, "yup", "yupm", "bup"},
    {"gamedown", {263, 92, 20, 19}, "ydown", "ydownm", "bdown"},
    {"gameadd", {326, 119, 18, 29}, "bdnarru", "bdnarrd", "bdnarru"},
    {"gameremove", {381, 119, 18, 29}, "buparr", "buparrd", "buparr"},
    {"sgameup", {131, 170, 19, 19}, "yup", "yupm", "bup"},
    {"sgamedown", {131, 207, 19, 19}, "ydown", "ydownm", "bdown"},
    {"modemup", {145, 258, 19, 19}, "yup", "yupm", "bup"},
    {"modemdown", {145, 295, 19, 19}, "ydown", "ydownm", "bdown"},
};
// Each name serves both as the radio button's name and as the text stored under "comms", "port",
// so a change here also changes which saved values are recognised.
const char* const kPorts[4] = {"COM1", "COM2", "COM3", "COM4"};
constexpr int16_t kPortX[4] = {373, 423, 473, 523};
const char* const kSpeedNames[4] = {"9600", "19200", "38400", "57600"};
// Runs parallel to kSpeedNames and kSpeedX: index 2 is the button "38400" at x 455 with the value
// 38400. The three must keep the same order.
constexpr long kSpeeds[4] = {9600, 19200, 38400, 57600};
constexpr int16_t kSpeedX[4] = {355, 403, 455, 509};
const char* const kSelected = "SELECTED";
// The path is split in a working buffer of this many bytes.
constexpr size_t kPathBuffer = 100;

enum Box { Available = 0, Installed = 1, Modems = 2 };

Button* radio(const char* name, int16_t x, int16_t y) {
    return new_Button(name, displaySet->full_frame, Rect(x, y, 12, 12),
                      screenLook("rbyellon", "rbyellot", "rbyellof"));
}

// The index of the first name equal to text, or -1.
int32_t indexOf(const StringArray& list, const String& text) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (*list.at(i) == text) return i;
    return -1;
}

int32_t indexOf(const GameList& list, const String& name) {
    for (int32_t i = 0; i < list.count(); ++i)
        if (list.at(i)->name == name) return i;
    return -1;
}

void sortNames(StringArray& list) {
    list.sort(String::compareItems);
}

// Adds the game in directory and program, its path the two joined by a backslash; false, with
// nothing added, when the list could not take it.
bool install(GameList& list, const char* name, const String& directory, const String& program) {
    // Directory "C:\GAME" and program "PLAY.EXE" give "C:\GAME\PLAY.EXE"; write() undoes this by
    // splitting at the last backslash.
    String path = directory;
    path += "\\";
    path += program;
    // The unique_ptr keeps the entry until the list has accepted it, so a failed append frees it
    // on return.
    auto entry = std::make_unique<GameEntry>(name, path.c_str());
    if (!list.append(entry.get())) return false;
    (void)entry.release(); // the list holds it now
    return true;
}
} // namespace

// The caller owns the new screen and must delete it.
Process* openSetup(Address owner) {
    return new Setup(owner);
}

// Picks the window that shows entry p of t in a box of n lines. With n = 4 and t = 10, p = 2 gives
// {0, 3}, p = 8 gives {6, 9}, and p = 5 gives {4, 7}, with the entry on the second line. A list
// that fits is shown whole: t = 3 gives {0, 2}, and an empty one {0, -1}.
Setup::Window Setup::place(int32_t p, int32_t n, int32_t t) {
    if (t <= n) return {0, t - 1};
    if (p < n) return {0, n - 1};
    if (p >= t - n) return {t - n, t - 1};
    return {p - 1, p - 1 + n - 1};
}

Setup::Setup(Address owner)
    : Dialog("Setup::Setup", owner, false, "setup", Point(90, 0), "Setup::stop()") {
    DisplaySet& d = *displaySet;
    buildBar();
    // m_push, kPush and the acts below share the index of Push, so a new button needs its place in
    // each of them.
    for (int i = 0; i < PushCount; ++i) m_push[size_t(i)].reset(buildButton(kPush[i]));
    for (size_t i = 0; i < 4; ++i) m_ports[i].reset(radio(kPorts[i], kPortX[i], 260));
    for (size_t i = 0; i < 4; ++i) m_speeds[i].reset(radio(kSpeedNames[i], kSpeedX[i], 299));

    m_gameBox.reset(
        new_ListBox("gamelb", d.full_frame, Rect(292, 57, 141, 56), d.normal_font, d.high_font));
    m_installedBox.reset(
        new_ListBox("sgnamelb", d.full_frame, Rect(160, 172, 141, 56), d.normal_font, d.high_font));
    m_modemBox.reset(
        new_ListBox("modemlb", d.full_frame, Rect(174, 259, 163, 56), d.normal_font, d.high_font));
    // There is one path field for each line of the installed box, so line i and field i show the
    // same entry.
    m_pathCount = m_installedBox->GetCount();
    // The fields are stacked by the font's height: with a height of 14 they start at y 172, 186,
    // 200 and so on.
    const int16_t h = d.normal_font->MaxSize().y;
    // Every name is made before the first field, so none of them moves once a field holds it.
    for (int32_t i = 0; i < m_pathCount; ++i) m_pathNames.push_back("path" + std::to_string(i));
    for (int32_t i = 0; i < m_pathCount; ++i)
        m_paths.emplace_back(new_Field(m_pathNames[size_t(i)].c_str(), d.full_frame,
                                       Rect(316, int16_t(172 + i * h), 254, h), d.normal_font,
                                       d.text_cursor, 0));
    m_modemType.reset(new_Field("modemf", d.full_frame, Rect(173, 339, 163, 13), d.normal_font,
                                d.text_cursor, 0));
    m_init.reset(
        new_Field("initf", d.full_frame, Rect(178, 375, 344, 13), d.normal_font, d.text_cursor, 0));
    m_phone.reset(
        new_Field("phonef", d.full_frame, Rect(351, 339, 77, 13), d.normal_font, d.text_cursor, 0));

    for (const auto& b : m_push) (void)buttons.append(b.get());
    // Only help and vorn of the bar take part: quit and news stay out of every list.
    (void)m_common->help->SetState(0);
    (void)m_common->vorn->SetState(0);
    (void)buttons.append(m_common->help);
    (void)buttons.append(m_common->vorn);
    // Ports and speeds go into separate lists, as one of each has to be chosen.
    for (const auto& b : m_ports) (void)radioA.append(b.get());
    for (const auto& b : m_speeds) (void)radioB.append(b.get());
    for (ListBox* box : {m_gameBox.get(), m_installedBox.get(), m_modemBox.get()})
        (void)listBoxes.append(box);
    for (const auto& f : m_paths) (void)fields.append(f.get());
    (void)fields.append(m_phone.get());
    (void)fields.append(m_init.get());
    (void)labels.append(m_modemType.get());
    focusField = m_phone.get();
    (void)m_phone->Focus(1);

    onBarPress(*m_common);
    // In the order of Push: the first one down acts.
    const std::function<void()> acts[PushCount] = {
        [this] { save(); },
        [this] { postOwner(kind::Msetup_cancel); },
        [this] { scrollUp(Available); },
        [this] { scrollDown(Available); },
        [this] { add(); },
        [this] { remove(); },
        [this] { scrollUp(Installed); },
        [this] { scrollDown(Installed); },
        [this] { scrollUp(Modems); },
        [this] { scrollDown(Modems); },
    };
    for (size_t i = 0; i < PushCount; ++i) onPress(m_push[i].get(), acts[i]);

    // populate() writes into the boxes, fields and radio buttons, so it has to come after they are
    // built.
    populate();
    finishBare();
}

Setup::~Setup() {
    logStream << "Setup::~Setup" << std::endl;
}

// A box value other than Available or Installed is taken as Modems, here and in the three
// functions below.
int32_t Setup::lengthOf(int box) const {
    return box == Available   ? m_available.count()
           : box == Installed ? m_installed.count()
                              : m_modems.count();
}

// An index outside the list gives an empty string, which fill() relies on to blank the lines past
// the end. Otherwise the text belongs to the list entry, so use it before the list changes.
const char* Setup::nameOf(int box, int32_t i) const {
    if (i < 0 || i >= lengthOf(box)) return "";
    return box == Available   ? m_available.at(i)->c_str()
           : box == Installed ? m_installed.at(i)->name.c_str()
                              : m_modems.at(i)->c_str();
}

ListBox* Setup::boxOf(int box) const {
    return (box == Available ? m_gameBox : box == Installed ? m_installedBox : m_modemBox).get();
}

// Returns a reference, so callers move the window in place.
Setup::Window& Setup::windowOf(int box) {
    return box == Available   ? m_availableWindow
           : box == Installed ? m_installedWindow
                              : m_modemWindow;
}

void Setup::fill(int box) {
    ListBox* list = boxOf(box);
    const Window& w = windowOf(box);
    for (int line = 0; line < list->GetCount(); ++line)
        (void)list->SetField(line, nameOf(box, w.firstShown + line));
    if (box == Installed) showPaths();
}

// Takes edited paths back into the installed list. Field i belongs to entry firstShown + i, so
// this must run while the window still stands where the fields were filled; scrollUp() and
// scrollDown() call it before they move the window.
void Setup::storePaths() {
    for (int32_t i = 0; i < m_pathCount; ++i) {
        const int32_t e = m_installedWindow.firstShown + i;
        if (e >= m_installed.count()) continue;
        // A path longer than its field shows cut; left as shown, it keeps its whole text.
        String& path = m_installed.at(e)->path;
        // With a capacity of 40 and a path of 60 characters, the first 40 are compared with the
        // field. If they are equal the entry keeps all 60; if not, the field's text becomes the
        // whole path.
        const std::string shown(
            path.c_str(), size_t(std::min<int32_t>(path.length(), m_paths[size_t(i)]->Capacity())));
        if (shown != m_paths[size_t(i)]->GetText()) path = m_paths[size_t(i)]->GetText();
    }
}

void Setup::showPaths() {
    for (int32_t i = 0; i < m_pathCount; ++i) {
        const int32_t e = m_installedWindow.firstShown + i;
        (void)m_paths[size_t(i)]->SetText(e < m_installed.count() ? m_installed.at(e)->path.c_str()
                                                                  : "");
    }
}

// Fills the lists and fields from the three files. A file that cannot be read is reported to the
// owner and the rest still goes on, so the screen opens with whatever could be had.
void Setup::populate() {
    logStream << "Setup::populate()" << std::endl;
    // Holds the game names from game.dat. Those found in the ini file are overwritten with
    // kSelected, and what is left makes up the available list.
    StringArray working;
    if (m_gameDat.open()) {
        while (m_gameDat.next() != -1) {
            String name;
            if (m_gameDat.field(0, name)) (void)working.append(name);
        }
    } else {
        error("Cannot read game.dat");
    }
    // Sorting first means that the available list, copied from this one in order, needs no sort of
    // its own.
    sortNames(working);
    if (m_modemDat.open()) {
        while (m_modemDat.next() != -1) {
            String name;
            if (m_modemDat.field(0, name)) (void)m_modems.append(name);
        }
        sortNames(m_modems);
    } else {
        error("Cannot read modem.dat");
    }

    if (m_ini.read() != 0) {
        // A file that is there but would not read whole must never be replaced by a save of
        // this screen's keys alone; one that is not there yet can be made.
        PcFileStatus info;
        // A stat that fails for a reason other than ENOENT also counts as unreadable, since the
        // file may be there. errno is read before error() gets a chance to change it.
        m_iniUnreadable = pc_stat(m_ini.name(), &info) == 0 || errno != ENOENT;
        error("Cannot read vornakel.ini");
    } else {
        for (int32_t i = 0; i < working.count(); ++i) {
            const char* name = working.at(i)->c_str();
            String directory, program;
            // A game without a directory under "games" is not installed and keeps its name in
            // working, so it ends up as available.
            if (m_ini.getString("games", name, 0, directory) != 0) continue;
            (void)m_ini.getString("games", name, 1, program);
            // A game the list did not take is left unmarked, so it is still offered as available.
            if (!install(m_installed, name, directory, program)) continue;
            *working.at(i) = kSelected;
        }
        String type, init, value;
        // Type and init string are shown only as a pair; if either is absent both fields stay as
        // they were.
        if (m_ini.getString("modem", "type", 0, type) == 0 &&
            m_ini.getString("modem", "init", 0, init) == 0) {
            (void)m_modemType->SetText(type.c_str());
            (void)m_init->SetText(init.c_str());
        }
        // A stored port that matches none of the four names turns no button on, and validate()
        // then asks for one.
        if (m_ini.getString("comms", "port", 0, value) == 0)
            for (int i = 0; i < 4; ++i)
                if (value == String(kPorts[i])) (void)m_ports[size_t(i)]->SetState(1);
        long speed = 0;
        if (m_ini.getLong("comms", "speed", speed) == 0)
            for (int i = 0; i < 4; ++i)
                if (speed == kSpeeds[i]) (void)m_speeds[size_t(i)]->SetState(1);
        if (m_ini.getString("dial", "prefix", 0, value) == 0) (void)m_phone->SetText(value.c_str());
    }
    // The window ends at the last entry or the last line, whichever comes first; with nothing
    // installed it is {0, -1}.
    const int32_t shown = m_installed.count() < m_pathCount ? m_installed.count() : m_pathCount;
    m_installedWindow = {0, shown - 1};
    fill(Installed);

    for (int32_t i = 0; i < working.count(); ++i)
        if (!(*working.at(i) == String(kSelected))) (void)m_available.append(*working.at(i));
    // The same rule as for the installed box: two entries in a box of four lines give {0, 1}.
    for (int box : {Available, Modems}) {
        const int32_t lines = boxOf(box)->GetCount();
        const int32_t t = lengthOf(box);
        windowOf(box) = {0, (t < lines ? t : lines) - 1};
        fill(box);
    }
}

void Setup::scrollUp(int box) {
    Window& w = windowOf(box);
    if (w.firstShown <= 0) return;
    // The typed paths must be stored before the window moves, or they would go to the neighbouring
    // entries.
    if (box == Installed) storePaths();
    (void)boxOf(box)->Scroll(1);
    // Both ends move together, so the window keeps its size; after the scroll only the top line
    // needs a new name.
    --w.firstShown;
    --w.lastShown;
    (void)boxOf(box)->SetField(0, nameOf(box, w.firstShown));
    if (box == Installed) showPaths();
}

void Setup::scrollDown(int box) {
    Window& w = windowOf(box);
    // lastShown is at most the last index, so a list that fits in its box stops here and does not
    // scroll.
    if (w.lastShown >= lengthOf(box) - 1) return;
    if (box == Installed) storePaths();
    ListBox* list = boxOf(box);
    (void)list->Scroll(0);
    ++w.firstShown;
    ++w.lastShown;
    (void)list->SetField(list->GetCount() - 1, nameOf(box, w.lastShown));
    if (box == Installed) showPaths();
}

// Moves the selected game from the available to the installed list, with the directory and program
// from game.dat.
void Setup::add() {
    const int line = m_gameBox->GetState();
    // A negative state means that no line is selected.
    if (line < 0) return;
    (void)m_gameBox->SetState(-1);
    const int32_t at = m_availableWindow.firstShown + line;
    // An empty line names no game.
    if (at >= m_available.count()) return;
    // The list's own name: a line may be cut to the box's width.
    const String name = *m_available.at(at);
    String directory, program;
    // The lookup comes before the lists change, so a game gone from game.dat leaves both as they
    // were. It also finds the record that the two field() calls below read.
    if (m_gameDat.find(0, name) != 1) {
        error((std::string(name.c_str()) + " is no longer listed in game.dat").c_str());
        return;
    }
    (void)m_gameDat.field(1, directory);
    (void)m_gameDat.field(2, program);

    m_available.removeAt(at);
    Window& a = m_availableWindow;
    // The window shrinks only when it would reach past the end. Removing one of ten names under
    // {6, 9} leaves index 8 as the last, so it becomes {5, 8}; with four names under {0, 3} only
    // the end moves, to {0, 2}. Under {2, 5} of ten nothing changes.
    if (m_available.count() - 1 < a.lastShown) {
        --a.lastShown;
        if (a.firstShown > 0) --a.firstShown;
    }
    (void)m_gameBox->Clear();
    fill(Available);

    if (!install(m_installed, name.c_str(), directory, program)) return;
    m_installed.sort();
    const int32_t p = indexOf(m_installed, name);
    m_installedWindow = place(p, m_pathCount, m_installed.count());
    fill(Installed);
    (void)m_installedBox->SetState(p - m_installedWindow.firstShown);
}

// Moves the selected game back to the available list. That list holds names alone, so an edited
// path is dropped, and adding the game again takes the path from game.dat.
void Setup::remove() {
    const int line = m_installedBox->GetState();
    if (line < 0) return;
    (void)m_installedBox->SetState(-1);
    const int32_t at = m_installedWindow.firstShown + line;
    if (at >= m_installed.count()) return;
    // The name is copied because it is needed after the entry has been removed.
    const String name = m_installed.at(at)->name;
    m_installed.removeAt(at);
    Window& w = m_installedWindow;
    // The window gives way at the end of the list in the same manner as in add().
    if (m_installed.count() - 1 < w.lastShown) {
        --w.lastShown;
        if (w.firstShown > 0) --w.firstShown;
    }
    (void)m_installedBox->Clear();
    for (int32_t i = 0; i < m_pathCount; ++i) (void)m_paths[size_t(i)]->SetText("");
    fill(Installed);

    (void)m_available.append(name);
    sortNames(m_available);
    const int32_t p = indexOf(m_available, name);
    // The game is brought into view in the available box and selected there, so the add button can
    // take it straight back.
    m_availableWindow = place(p, m_gameBox->GetCount(), m_available.count());
    fill(Available);
    (void)m_gameBox->SetState(p - m_availableWindow.firstShown);
}

// Copies the selected modem's type and init string into their fields. It works from the box's
// current state, so it does nothing when no line is selected or the line is empty.
void Setup::modemRefresh() {
    const int line = m_modemBox->GetState();
    if (line < 0) return;
    const int32_t at = m_modemWindow.firstShown + line;
    if (at >= m_modems.count()) return;
    const String type = *m_modems.at(at);
    (void)m_modemType->SetText(type.c_str());
    String init;
    // If modem.dat has no such type or no init string for it, the init field keeps its text.
    if (m_modemDat.find(0, type) == 1 && m_modemDat.field(1, init))
        (void)m_init->SetText(init.c_str());
}

// Returns 1 when the form can be saved. Otherwise it reports the first failure to the owner and
// returns 0, so the player sees one reason at a time.
int Setup::validate() {
    const char* failed = nullptr;
    if (m_installed.count() == 0)
        failed = "No games selected";
    else if (!*m_modemType->GetText())
        failed = "No modem type";
    else if (!*m_init->GetText())
        failed = "No modem initialisation string";
    if (!failed) {
        bool port = false, speed = false;
        for (int i = 0; i < 4; ++i) {
            port = port || m_ports[size_t(i)]->GetState() == 1;
            speed = speed || m_speeds[size_t(i)]->GetState() == 1;
        }
        if (!port)
            failed = "No comms port specified";
        else if (!speed)
            failed = "No comms speed specified";
    }
    if (failed) {
        error(failed);
        return 0;
    }
    // Each path is stored as a directory and a program: it needs a "\" between them, and it
    // is split in a buffer of 100 bytes.
    for (int32_t i = 0; i < m_installed.count(); ++i) {
        const GameEntry* e = m_installed.at(i);
        const char* why = nullptr;
        // 99 characters and the closing zero just fill the buffer in write(); a path of 100 is
        // refused.
        if (e->path.length() >= int32_t(kPathBuffer))
            why = "The path of %s must have 99 or fewer characters";
        else if (!std::strchr(e->path.c_str(), '\\'))
            why = "The path of %s must be a directory, \\ and a program";
        if (!why) continue;
        // snprintf cuts the message to this size, so a long game name cannot overrun it.
        char text[160];
        std::snprintf(text, sizeof text, why, e->name.c_str());
        error(text);
        return 0;
    }
    return 1;
}

// Puts the form's values into m_ini; save() then writes them to disk with m_ini.write(). It
// expects validate() to have passed. The "games" section is emptied first, or games removed on
// this screen would come back when it is next opened.
void Setup::write() {
    (void)m_ini.removeSection("games");
    for (int32_t i = 0; i < m_installed.count(); ++i) {
        const GameEntry* e = m_installed.at(i);
        char path[kPathBuffer];
        // validate() has limited the path to 99 characters, so this copy is not cut.
        std::snprintf(path, sizeof path, "%s", e->path.c_str());
        // The last backslash is the split: "C:\GAME\PLAY.EXE" is stored as "C:\GAME" and
        // "PLAY.EXE", the two parts that populate() joins again.
        char* split = std::strrchr(path, '\\');
        const char* program = "";
        if (split) {
            *split = '\0';
            program = split + 1;
        }
        (void)m_ini.setString("games", e->name.c_str(), 0, path);
        (void)m_ini.setString("games", e->name.c_str(), 1, program);
    }
    (void)m_ini.setString("modem", "type", 0, m_modemType->GetText());
    (void)m_ini.setString("modem", "init", 0, m_init->GetText());
    (void)m_ini.setString("dial", "prefix", 0, m_phone->GetText());
    for (int i = 0; i < 4; ++i) {
        if (m_ports[size_t(i)]->GetState() == 1)
            (void)m_ini.setString("comms", "port", 0, kPorts[i]);
        if (m_speeds[size_t(i)]->GetState() == 1) (void)m_ini.setLong("comms", "speed", kSpeeds[i]);
    }
    (void)m_ini.setString("locale", "TZ", 0, "GMT0BST");
}

// The typed paths are stored first, since validate() and write() read the list and not the fields.
void Setup::save() {
    storePaths();
    if (!validate()) return;
    // Refused before write() runs, so m_ini is left unchanged too.
    if (m_iniUnreadable) {
        error("Cannot read vornakel.ini");
        return;
    }
    write();
    // After a failed write the owner gets the error but no Msetup_save.
    if (m_ini.write() != 0) {
        logStream << "Setup: " << m_ini.message() << std::endl;
        error("Cannot write vornakel.ini");
        return;
    }
    Msetup_save saved;
    sendOwner(saved);
}

// Takes only Mmouse_lup; other kinds return false, as not handled here.
bool Setup::handle(Message* message) {
    if (message->kind() != kind::Mmouse_lup) return false;
    // The press acts first; a line of the modem box picked by this click shows its type after.
    Panel::service(message);
    modemRefresh();
    return true;
}
