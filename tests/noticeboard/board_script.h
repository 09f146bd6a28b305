// The steps of the noticeboard's end-to-end scripts: a player's client waits on its own trace
// (api.log), which the test service switched on for him, and clicks where the board is.
#pragma once
#include <string>

namespace boardscript {

// The answer K delivered to the player's screens: queued ("A<<K"), then delivered ("K").
inline std::string got(const std::string& text, int seconds = 30) {
    const std::string s = std::to_string(seconds);
    return "await " + s + " api.log A<<" + text + "\nawait " + s + " api.log " + text + "\n";
}

// A click and a short wait: the release is read with the place it was made at, before the
// next move.
inline std::string click(int x, int y) {
    return "click " + std::to_string(x) + " " + std::to_string(y) + "\nwait 5\n";
}

inline std::string await(const std::string& trace, int seconds = 30) {
    return "await " + std::to_string(seconds) + " api.log " + trace + "\n";
}

// The board's Quit, and Continue on an error window over any screen.
inline const std::string kQuit = click(587, 63);
inline const std::string kContinue = click(334, 269);

// From the nickname screen (its default nickname, the password stored) through the welcome
// page's board link to the board with its first search read.
inline const std::string kToTheBoard = "wait 3\n" + click(353, 368) + await("Welcome", 60) +
                                       await("displaypage", 60) + click(160, 198) +
                                       await("FollowLink: 'vornakel:board' left to the screen") +
                                       await("~Welcome") + await("Board") + got("Aclose[0,0][1,");

} // namespace boardscript
