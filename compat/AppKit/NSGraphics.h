// The alert sound (NSBeep plays nothing here, it counts, so that tests can see it was asked for),
// and the compositing operations of drawing.
#pragma once

enum NSCompositingOperation : unsigned long {
  NSCompositingOperationClear = 0,
  NSCompositingOperationCopy = 1,
  NSCompositingOperationSourceOver = 2,
};

void NSBeep();

// Test support: how often NSBeep was called since the process started or the last reset.
unsigned long NSBeepCount();
void NSBeepResetCount();
