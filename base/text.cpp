/*
 * Fills a fixed-width field through strncpy, whose zero padding clears the tail.
 */
#include "base/text.h"

#include <cstring>

void copyText(char* out, size_t width, const char* text) {
    if (width == 0) return;
    std::strncpy(out, text ? text : "", width - 1);
    out[width - 1] = '\0';
}
