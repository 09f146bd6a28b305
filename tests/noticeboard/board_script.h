// The steps of the noticeboard's end-to-end scripts: a player's client waits on its own trace
// (api.log), which the test service switched on for him, and clicks where the board is.
#pragma once
#include <string>

namespace boardscript {

// The answer K delivered to the player's screens: the trace's line that begins with it. Its
// queueing, a line "A<<K" before, may come after the queueing of the next answer awaited.
inline std::string got(const std::string& text, int seconds = 30) {
    return "await " + std::to_string(seconds) + " api.log ^" + text + "\n";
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

// A text in another file: the other player's trace, or a word the test writes.
inline std::string awaitIn(const std::string& file, const std::string& text, int seconds = 60) {
    return "await " + std::to_string(seconds) + " " + file + " " + text + "\n";
}

// The board's and the room's buttons, the board's first row, the room's second person, and
// the new proposal screen with its game dialog.
inline const std::string kRefresh = click(367, 310);
inline const std::string kLocker = click(258, 310);
inline const std::string kFirstRow = click(240, 205);
inline const std::string kStart = click(88, 326);
inline const std::string kWithdraw = click(88, 298);
inline const std::string kAcceptOrChallenge = click(296, 346);
inline const std::string kNoticeboard = click(351, 427);
inline const std::string kSecondPerson = click(450, 251);
// A proposal of Chess made through the new proposal screen, and its notice read.
inline const std::string kPropose =
    click(88, 326) + await("NewProposal") + click(170, 175) + await("NewGame::populate") +
    click(400, 194) + click(347, 306) + await("~NewGame") + click(88, 298) + got("Acreate[") +
    await("DispError") + got("Aclose[0,0][1,") + kContinue + await("~DispError");
// Into the board's first proposal's room, once its lists are read.
inline const std::string kIntoTheRoom =
    kFirstRow + kLocker + got("Alockin[") + got("Aclose[0,0][9,") + "wait 5\n";
// Back to the board from the room, once its search is read again.
inline const std::string kBackToTheBoard =
    kNoticeboard + got("Alockout[") + got("Aclose[0,0][1,") + "wait 5\n";
// The pointer out of the way of the pictures, and time for what the move started.
inline const std::string kAside = "move 620 472\nwait 10\n";
// Quit on the board, and the run's end once the nickname screen is back.
inline const std::string kLeave = kQuit + await("~Board") + await("NickName") + "wait 5\nexit 0\n";

// A match of two from the board, up to its start on each side. The proposer makes a Chess
// proposal, accepts the one who offers once she has offered and starts once she has read the
// acceptance (the other's trace tells him), and after what beforeStart waits for; she comes into
// his room once it is there (his trace tells her), offers and reads that she has been accepted.
// What each does before the game starts comes after.
inline std::string proposeAcceptAndStart(const std::string& otherTrace,
                                         const std::string& beforeStart = "") {
    return kToTheBoard + kPropose + kIntoTheRoom + got("Aoffer[") + kSecondPerson +
           kAcceptOrChallenge + got("Aaccept[") +
           awaitIn(otherTrace, "Your offer to play has been accepted") +
           awaitIn(otherTrace, "~DispError") + beforeStart + kStart + got("Astart[");
}
inline std::string offerAndBeAccepted(const std::string& proposerTrace) {
    return kToTheBoard + awaitIn(proposerTrace, "Aclose[0,0][9,") + kRefresh +
           got("Aclose[0,0][1,") + kIntoTheRoom + kAcceptOrChallenge + got("Aoffer[") +
           got("Aaccept[") + await("DispError") + kContinue + await("~DispError");
}

} // namespace boardscript
