// The PC's current drive and directory, and running a program to its end, as DOS offers them.
// Drives are letters only here: the host has one tree, so a drive change is recorded and a
// path's "X:" prefix is dropped; backslashes read as slashes.
#pragma once

enum PcSpawnReason {
    kSpawnRan = 0,
    kSpawnNotFound, // no such file or directory
    kSpawnTooBig,   // argument list too big
    kSpawnNoMemory,
    kSpawnInvalid, // invalid argument, or a program that cannot be run
    kSpawnOther,
    // The display went away, so the program ends: nothing is started then, and a program
    // already running is waited for no longer (it runs on by itself, with the call it holds).
    kSpawnDisplayLost,
};

int pc_getdrive();              // 1 is A; 3 (C) until changed
int pc_setdrive(int drive);     // 0, or -1 for a drive outside 1 to 26
char* pc_getcwd_alloc();        // the full path, malloc'd; null on failure
int pc_chdir(const char* path); // 0 or -1

// Runs args[0], looked up from the current directory only (never the search path), with args
// as its argument list, and waits for it: its exit status (128 + the signal when a signal ended
// it), or -1 with *reason saying why it did not run, or was not waited for to its end.
// A call up on a port whose driver has let it go is handed to the program on descriptor
// kLentLineFd, with VK_PC_LINE=COMn in its environment; a program not waited for keeps it, and
// the port's line lets go of its own end.
int pc_spawn_wait(const char* const* args, PcSpawnReason* reason);
constexpr int kLentLineFd = 3;

// A stop signal (SIGINT, SIGTERM) that came to the client: passed on, once, to the program that
// pc_spawn_wait runs, as on the PC the game was the program the stop reached. Safe in a signal
// handler. 1 when a program is being run (it gets the signal, also one still starting), 0
// when none is. A program that has not ended kStopGraceSeconds after the first is killed.
int pc_spawn_pass_stop(int signal);
constexpr int kStopGraceSeconds = 5;
