// The alert sound: NSBeep plays nothing here, it counts, so that tests can see it was asked for.
#pragma once

void NSBeep();

// Test support: how often NSBeep was called since the process started or the last reset.
unsigned long NSBeepCount();
void NSBeepResetCount();
