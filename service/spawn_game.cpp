// Game launch: the game's program runs in its own directory while the client waits; a game
// that talks over the line (mode 'N') borrows the serial port for that time.
#include "base/log.h"
#include "platform/spawn.h"
#include "service/api.h"

#include <cstdlib>
#include <ostream>

int vkDriveOf(const char* path) {
    if (!path || !path[0] || path[1] != ':') return -1;
    char letter = path[0];
    if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
    if (letter < 'A' || letter > 'Z') return -1;
    return letter - 'A' + 1;
}

int vkLineFiller() {
    if (!vkLine.serialWrite) return -1;
    uint8_t block[256];
    for (uint8_t& b : block) b = 0x57;
    for (int i = 0; i < 4; ++i) (void)vkLine.serialWrite(block, int32_t(sizeof block));
    return 0;
}

int vkSpawnGame(const char* dir, const char* const* args, char mode) {
    const char* program = args && args[0] ? args[0] : "";
    logStream << "Spawning - " << program << " in " << (dir ? dir : "") << std::endl;
    const bool lendLine = mode == 'N';
    // The filler and the suspend need the stack: without it the game would find no line.
    if (lendLine && !(vkLine.started && vkLine.started() && vkLine.suspend && vkLine.resume)) {
        vkErrorText = vkTextOperationFailed;
        return -1;
    }
    const int oldDrive = pc_getdrive();
    char* oldDir = pc_getcwd_alloc();
    if (!oldDir) {
        vkErrorText = vkTextChdirFailed;
        return -1;
    }
    const int drive = vkDriveOf(dir);
    const bool driveChanged = drive > 0;
    if (driveChanged && pc_setdrive(drive) != 0) {
        std::free(oldDir);
        vkErrorText = vkTextChdirFailed;
        return -1;
    }
    if (!dir || pc_chdir(dir) != 0) {
        vkErrorText = vkTextChdirFailed;
        (void)pc_setdrive(oldDrive);
        std::free(oldDir);
        return -1;
    }
    if (lendLine) (void)vkLine.suspend();
    PcSpawnReason reason = kSpawnRan;
    int result = pc_spawn_wait(args, &reason);
    if (lendLine) {
        (void)vkLine.resume();
        (void)vkLineFiller();
        (void)vkGameEnd();
    }
    if (result == -1) {
        switch (reason) {
        case kSpawnNotFound:
            vkErrorText = vkTextNotFound;
            break;
        case kSpawnTooBig:
            vkErrorText = vkTextCommandTooLong;
            break;
        case kSpawnNoMemory:
            vkErrorText = vkTextNoMemory;
            break;
        default:
            // A program that did not run is never reported as a success.
            vkErrorText = vkTextSpawnFailed;
            break;
        }
    }
    if (driveChanged) (void)pc_setdrive(oldDrive);
    if (pc_chdir(oldDir) != 0) {
        result = -1;
        vkErrorText = vkTextChdirFailed;
    }
    std::free(oldDir);
    return result;
}
