// The browser's one diagnostic door: every line it writes goes through html_log.
#pragma once

// Formats into a 256-byte line (longer lines are cut) and writes it to the log.
void html_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
