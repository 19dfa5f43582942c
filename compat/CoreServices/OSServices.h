// Part of the Core Services stand-in: Gestalt, the tick clock, Delay and the keyboard state.
#pragma once

#include <CoreServices/MacTypes.h>

enum : OSType {
  gestaltSystemVersion = 0x73797376,       // 'sysv'
  gestaltSystemVersionMajor = 0x73797331,  // 'sys1'
  gestaltSystemVersionMinor = 0x73797332,  // 'sys2'
  gestaltSystemVersionBugFix = 0x73797333, // 'sys3'
  gestaltFSAttr = 0x66732020,              // 'fs  '
  gestaltFSManagerVersion = 0x66736D20     // 'fsm '
};
enum : SInt32 { gestaltHasFileSystemManager = 2 };

// The system version comes from the setting TBX_SYSTEM_VERSION ("10.15", "11.2.1"), read on every
// call; without it, 10.15.0. 'sysv' answers 0x10XY for 10.X.Y (X and Y capped at 9). The file
// system's attributes ('fs  ') and the File System Manager's version ('fsm ') are the settings
// TBX_GESTALT_FS_ATTRIBUTES and TBX_GESTALT_FSM_VERSION (numbers, "0x" for hexadecimal), by
// default 0x4 (the manager present) and 0x0120.
OSErr Gestalt(OSType selector, SInt32 *response);

// Sixtieths of a second since the system started, from the monotonic clock; wraps after about
// 2.27 years.
UInt32 TickCount();
// Waits that many ticks (a signal does not cut it short); the tick count at the end goes to
// finalTicks when given.
void Delay(UInt32 ticks, UInt32 *finalTicks);
// Tests drive the tick clock: with an observer set, TickCount stands still and Delay does not
// wait but moves it on by its ticks, calling the observer with the count after each one (null
// goes back to real time).
typedef void (*TBXTickObserver)(UInt32 tickCount, void *context);
void TBXDriveTickClock(TBXTickObserver observer, void *context);

// The state of the keyboard: one bit per virtual key code, bit (code % 8) of byte (code / 8).
typedef UInt8 KeyMapByteArray[16];
typedef UInt32 KeyMap[4];
void GetKeys(KeyMap keys);
// Headless: no keyboard exists, so the keys reported are the ones a test has set (all up at
// start).
void TBXSetKeyMap(const KeyMap keys);
void TBXSetKeyDown(UInt16 virtualKeyCode, bool down);
