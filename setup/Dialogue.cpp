#include "setup/Dialogue.h"

#include "config/IniFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int lineReply = 256; // resolution, port and the free-text questions
constexpr int yesNoReply = 128;

void say(Console& console, const char* text) {
    fputs(text, console.out);
}
} // namespace

int readReply(Console& console, char* reply, int size) {
    // The question must be on the screen before the program waits for its answer; a question
    // that cannot be shown gets no answer, so the dialogue ends.
    if (fflush(console.out) != 0 || ferror(console.out) || !fgets(reply, size, console.in)) {
        reply[0] = '\0';
        return -1;
    }
    size_t n = strlen(reply);
    if (n > 0 && reply[n - 1] == '\n') {
        reply[--n] = '\0';
        // A line typed with a CR LF ending reads as it would on the console.
        if (n > 0 && reply[n - 1] == '\r') reply[--n] = '\0';
    } else {
        // The line did not fit: its tail belongs to no question.
        int c;
        while ((c = fgetc(console.in)) != EOF && c != '\n') {
        }
    }
    return 0;
}

int askYesNo(Console& console) {
    for (;;) {
        char reply[yesNoReply];
        if (readReply(console, reply, sizeof reply) < 0) return 0;
        const char* p = reply;
        while (*p == ' ' || *p == '\t' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
        if (!*p) {
            say(console, "Invalid reply [y/n]: ");
            continue;
        }
        return *p == 'y' || *p == 'Y';
    }
}

void askCommsSettings(IniFile& ini, Console& console) {
    char reply[lineReply];
    long port;
    say(console, "\n");
    for (;;) {
        say(console, "Specify the communications port 1-4 (default 1): ");
        if (readReply(console, reply, sizeof reply) < 0 || reply[0] == '\0') strcpy(reply, "1");
        port = strtol(reply, nullptr, 10);
        if (port >= 1 && port <= 4) break;
        say(console, "Specify a value between 1 and 4\n");
    }
    char text[8];
    snprintf(text, sizeof text, "COM%1d", static_cast<int>(port));
    // These results are not examined: a set with index 0 only fails for want of memory, and
    // then the write that follows reports the file.
    (void)ini.setString("comms", "port", text);

    say(console, "\n");
    say(console, "Specify the irq (<enter> for default): ");
    (void)readReply(console, reply, sizeof reply);
    (void)ini.setString("comms", "irq", reply);

    say(console, "\n");
    say(console, "Specify the port address (<enter> for default): ");
    (void)readReply(console, reply, sizeof reply);
    (void)ini.setString("comms", "addr", reply);

    say(console, "\n");
    say(console, "Would you like to Detect DSR when dialing?");
    (void)ini.setString("comms", "detect_dsr", askYesNo(console) ? "YES" : "NO");
}

int runSetup(Console& console, FILE* errors, const char* fileName) {
    IniFile ini(fileName);
    // Never create the file: without it this is not the client's directory.
    if (ini.read() != 0) {
        fprintf(errors, "setup: %s\n", ini.message());
        return -1;
    }

    char reply[lineReply];
    long resolution;
    for (;;) {
        say(console, "Please specify the resolution you want 640x480 (1), 800x600 (2): ");
        if (readReply(console, reply, sizeof reply) < 0) strcpy(reply, "1");
        if (reply[0] == '1' || reply[0] == '2') {
            resolution = strtol(reply, nullptr, 10);
            break;
        }
        say(console, "Please enter 1 or 2\n");
    }
    if (ini.setString("display", "video", resolution == 2 ? "_SVRES256COLOR" : "") < 0) return -1;

    say(console, "\n");
    say(console, "Would you like to use a VESA driver y/n ");
    if (ini.setString("display", "SVGATYPE", askYesNo(console) ? "vesa" : "") < 0) return -1;

    say(console, "\n");
    say(console, "Would you like to change the comms settings y/n ");
    if (askYesNo(console)) askCommsSettings(ini, console);
    // Answers to questions the player may never have seen change nothing.
    if (fflush(console.out) != 0 || ferror(console.out)) {
        fprintf(errors, "setup: cannot write the questions: %s; %s is unchanged\n",
                strerror(errno ? errno : EIO), fileName);
        return -1;
    }

    if (ini.write() != 0) {
        fprintf(errors, "setup: %s; the old %s is unchanged\n", ini.message(), fileName);
        return -1;
    }
    return 0;
}
