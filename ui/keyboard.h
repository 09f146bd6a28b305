// The keyboard as the DOS console reads it. Ordinary keys are their character byte; an
// extended key comes as a zero byte and its scan code, which the table turns into a code from
// 256 up (0 for a key the table does not know).
#pragma once

enum KeyCode : int {
    kKeyBackspace = 8,
    kKeyTab = 9,
    kKeyEnter = 13,
    kKeyEsc = 27,
    kKeyUp = 256,
    kKeyDown = 257,
    kKeyLeft = 258,
    kKeyRight = 259,
    kKeyHome = 260,
    kKeyEnd = 261,
    kKeyPgUp = 262,
    kKeyPgDn = 263,
    kKeyIns = 264,
    kKeyDel = 265,
    kKeyShiftTab = 266,
    kKeyF1 = 272, // F1 to F10 are 272 to 281
    kKeyF10 = 281,
    kKeyF11 = 282,
    kKeyF12 = 283,
};

int key_code_of_scan(int scan); // the table: a scan code after a zero byte, 0 when unknown
int key_ready();                // 1 when the console has a key waiting
int read_key();                 // waits for one key and returns its code
int get_key();                  // the kept key, else a waiting key, else 0 without waiting
int peek_key();                 // get_key, kept so that the next get_key returns it again
