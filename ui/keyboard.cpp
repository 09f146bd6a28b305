/*
 * Turns console key bytes into single int codes, with a one-key pushback: peek_key parks a key in
 * g_kept, and get_key hands that out before polling the console.
 */
#include "ui/keyboard.h"
#include "platform/input.h"

namespace {

struct ScanKey {
    int scan;
    int code;
};
const ScanKey kScanKeys[] = {
    {15, kKeyShiftTab}, {71, kKeyHome}, {72, kKeyUp},   {73, kKeyPgUp}, {75, kKeyLeft},
    {77, kKeyRight},    {79, kKeyEnd},  {80, kKeyDown}, {81, kKeyPgDn}, {82, kKeyIns},
    {83, kKeyDel},      {133, kKeyF11}, {134, kKeyF12},
};

int g_kept = 0;

} // namespace

int key_code_of_scan(int scan) {
    if (scan >= 59 && scan <= 68) return kKeyF1 + (scan - 59);
    for (const ScanKey& k : kScanKeys)
        if (k.scan == scan) return k.code;
    return 0;
}

int key_ready() {
    return pc_key_ready() ? 1 : 0;
}

int read_key() {
    int c = pc_read_key();
    if (c != 0) return c;
    // The second read takes the scan code after the zero; left unread, Up's 72 would arrive next
    // as 'H'.
    return key_code_of_scan(pc_read_key());
}

int get_key() {
    if (g_kept) {
        int k = g_kept;
        g_kept = 0;
        return k;
    }
    return key_ready() ? read_key() : 0;
}

int peek_key() {
    int k = get_key();
    if (k) g_kept = k;
    return k;
}
