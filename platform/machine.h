// The machine at power-on. Every program that runs on the PC stand-in calls pc_start once, first
// thing in main, and every device it may reach is there from then on: the card, the mouse driver
// and keyboard BIOS, the window when one is wanted, the speaker. The test programs' shared main
// calls it before their first test. A second call does nothing.
#pragma once

void pc_start();
