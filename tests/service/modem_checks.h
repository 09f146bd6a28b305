// What the emulated modem saw of the client's hang-up, for the road's tests.
#pragma once
#include "platform/modem.h"

#include <gtest/gtest.h>

#include <cstddef>

// The escape and ATH of one hang-up since the modem had taken escapesBefore escapes: a second
// of quiet from the computer before "+++", and ATH the next command line after it.
inline void expectHungUpAfterAQuietSecond(const Modem& modem, size_t escapesBefore) {
    ASSERT_GT(modem.escapes().size(), escapesBefore) << "the modem took an escape";
    const ModemEscape& escape = modem.escapes().back();
    EXPECT_GE(escape.quiet_ms, 1000u) << "a second of quiet before +++";
    ASSERT_GT(modem.command_lines().size(), escape.lines_before) << "a command after it";
    EXPECT_EQ(modem.command_lines()[escape.lines_before], "ATH");
}
