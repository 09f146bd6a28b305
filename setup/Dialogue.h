// The console dialogue of setup: a fixed series of questions on the console, each answered by
// one line, whose answers go into vornakel.ini's display and comms sections. Everything else
// in the file is written back as it was read.
#pragma once
#include <cstdio>

class IniFile;

// The two ends of the console; setup's main passes the standard streams.
struct Console {
    FILE* in;
    FILE* out;
};

// Reads one reply of at most size - 1 characters into reply, without its line end. A longer
// line is cut and its tail thrown away, so it cannot answer the next question.
// 0 a reply was read; -1 the input is over, or the question could not be written.
int readReply(Console& console, char* reply, int size);

// One yes/no reply: 1 for yes, 0 for no (also at the end of the input).
int askYesNo(Console& console);

// Asks the port, irq, port address and DSR detection and sets their keys in [comms].
void askCommsSettings(IniFile& ini, Console& console);

// The whole program on the given file: 0 when the file was written, -1 otherwise. Why it
// could not read or write the file goes to errors.
int runSetup(Console& console, FILE* errors, const char* fileName);
