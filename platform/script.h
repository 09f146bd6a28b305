// The scripted input of a run (VK_PC_SCRIPT): one command a line, stepped at the program's asks
// for input so that a script keeps in step with the main loop without sleeping.
//
//   move X Y            the pointer to a screen point
//   press [left|right]  release [left|right]
//   click X Y [right]   move, press, release
//   type TEXT           the rest of the line, one key a character
//   key NAME            Esc Enter Tab Backspace ShiftTab Up Down Left Right Home End PgUp PgDn
//                       Ins Del F1..F12, or a character code, or "scan N" for an extended key
//   wait N              until the program has done the work the last step gave it: it would
//                       wait for something to come, or has asked for input N times with
//                       nothing queued
//   pause MS            let MS milliseconds pass: on the real clock the run waits that long
//                       (without a turn of the program costing anything); on the test clock
//                       the clock moves on by that much at once
//   await S FILE TEXT   until TEXT (the rest of the line) stands in FILE after the end of the
//                       text the last await on FILE found; a TEXT beginning with '^' only at
//                       the start of a line; the run fails after S seconds of real time,
//                       naming what it waited for
//   clock SECONDS       switch to the test clock, stopped at that time
//   advance N[ms]       move the test clock on by N seconds (or milliseconds)
//   png FILE            save the screen
//   pixel X Y INDEX     check the palette index of a screen pixel
//   exit CODE           end the run
//
// Blank lines and lines starting with '#' are skipped. A script that cannot be read, a bad line
// or a failed check ends the run with code 3 and a line on standard error naming the script
// line; the end of the script ends the run with code 0.
#pragma once

constexpr int kScriptFailed = 3;

[[nodiscard]] int pc_script_load(const char* path);      // 0, or -1 with a line on stderr
[[nodiscard]] int pc_script_load_text(const char* text); // the same from memory, for tests
bool pc_script_active();
void pc_script_step(); // at an ask: take the next step when the last one has been consumed
// At an ask once the program has nothing left to do: a wait under way ends and the next step
// is taken. True when it was.
bool pc_script_settled();
// How a script ends the run; tests catch it instead of exiting.
using PcScriptExit = void (*)(int code);
void pc_script_set_exit(PcScriptExit on_exit); // null restores std::exit
