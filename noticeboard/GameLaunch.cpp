#include "noticeboard/GameLaunch.h"

#include "config/Param.h"
#include "screens/client.h"
#include "service/api.h"
#include "ui/Display.h"
#include "ui/DisplaySet.h"
#include "ui/mouse.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
bool screenIsTheGames = false;

// One more than the longest expansion the argument area can take with its terminator.
constexpr size_t kLongestWord = kGameArgumentArea - 1;
} // namespace

const char* expandGameArgument(const char* word, const char* parameters, int* usedParameters) {
    static char expansion[kGameExpansion];
    size_t n = 0;
    bool fits = true;
    auto put = [&](const char* text) {
        for (const char* p = text; *p; ++p) {
            if (n >= kLongestWord) {
                fits = false;
                return;
            }
            expansion[n++] = *p;
        }
    };
    for (const char* p = word ? word : ""; *p && fits; ++p) {
        if (*p != '%') {
            const char one[2] = {*p, '\0'};
            put(one);
            continue;
        }
        const char next = p[1];
        char number[24];
        if (next == '\0') {
            put("%");
            continue;
        }
        ++p;
        if (next == 'A') {
            put(parameters ? parameters : "");
            if (usedParameters) *usedParameters = 1;
        } else if (next == 'P') {
            std::snprintf(number, sizeof number, "%d", param ? int(param->port) : 0);
            put(number);
        } else if (next == 'S') {
            std::snprintf(number, sizeof number, "%ld", param ? long(param->speed) : 0L);
            put(number);
        } else {
            const char one[2] = {next, '\0'};
            put(one);
        }
    }
    expansion[n] = '\0';
    return fits ? expansion : nullptr;
}

int buildGameArguments(const char* program, const char* parameters, char* area, const char** out,
                       int most) {
    std::string words(program ? program : "");
    size_t used = 0;
    int count = 0;
    int usedParameters = 0;
    const char* params = parameters ? parameters : "";
    size_t at = 0;
    while (at < words.size()) {
        while (at < words.size() && words[at] == ' ') ++at;
        if (at >= words.size()) break;
        size_t end = words.find(' ', at);
        if (end == std::string::npos) end = words.size();
        const std::string word = words.substr(at, end - at);
        at = end;
        const char* expanded = expandGameArgument(word.c_str(), params, &usedParameters);
        if (!expanded) return -1;
        const size_t length = std::strlen(expanded);
        if (used + length + 1 > kGameArgumentArea || count + 2 >= most) return -1;
        std::memcpy(area + used, expanded, length + 1);
        out[count++] = area + used;
        used += length + 1;
    }
    // No program word: the parameters, which come from the service, must not become the
    // program that runs.
    if (count == 0) return -1;
    if (!usedParameters) {
        if (used + std::strlen(params) + 1 > kGameArgumentArea || count + 2 >= most) return -1;
        out[count++] = params;
    }
    out[count] = nullptr;
    return count;
}

int launchGame(const char* directory, const char* program, const char* parameters, char kind) {
    char area[kGameArgumentArea];
    const char* args[kGameArgumentArea / 2 + 2];
    if (buildGameArguments(program, parameters, area, args, int(sizeof args / sizeof args[0])) < 0)
        return -1;
    Display* const display = displaySet ? displaySet->display : nullptr;
    // The mouse is the game's: the client's pointer, which would stand still on the dark
    // screen, leaves it until the mouse is the client's again.
    const int pointer = display ? display->SetCursor(kCursorHidden) : kCursorHidden;
    const int result = vkSpawnGame(directory, args, kind);
    // The game had the screen, the palette and the mouse to itself: take them back.
    if (display) {
        (void)display->SetMode();
        (void)display->SetPalette();
    }
    mouse_term();
    (void)mouse_init(Size(640, 480));
    // A shape set meanwhile stands.
    if (display && display->Cursor() == kCursorHidden) (void)display->SetCursor(pointer);
    return result;
}

bool gameHasScreen() {
    return screenIsTheGames;
}

void setGameHasScreen(bool has) {
    screenIsTheGames = has;
}
