// The client's command line. Options are named by their second character alone; those that
// take a value take the next argument. Anything else is passed over: "-cvec" and its number
// belong to the serial module.
#include "base/Error.h"
#include "config/Param.h"

#include <cstdlib>

const char* const paramUsage = "Usage: client [-h] [-p port] [-s speed] [-a init] [-n phone]";

namespace {
int32_t decimal(const char* text) {
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}
} // namespace

void Param::parseArgs(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg || arg[0] != '-') continue;
        char option = arg[1];
        if (option == 'h') {
            // The fatal path writes the text to the console as well as to the log.
            if (errorObject) {
                errorObject->fatal(paramUsage, 1);
            } else {
                Error error;
                error.fatal(paramUsage, 1);
            }
            continue;
        }
        if (option != 'p' && option != 's' && option != 'a' && option != 'n') continue;
        if (i + 1 >= argc || !argv[i + 1]) continue; // a value-taking option that stands last
        const char* value = argv[++i];
        switch (option) {
        case 'p':
            port = decimal(value);
            break;
        case 's':
            speed = decimal(value);
            break;
        case 'a':
            modemInit = value;
            break;
        case 'n':
            dialNumber = value;
            break;
        }
    }
}
