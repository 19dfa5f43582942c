// What the plug-in learns of the system it runs on: the Core Foundation version, the state of a
// modifier key, and a way to open a web address in the user's browser.
#pragma once

#include <cstdint>

#include "mailplugin/text/ucstring.h"

// A key map as the keyboard state is read: one bit per virtual key code, bit (code % 8) of byte
// (code / 8), counted from the first byte.
typedef uint32_t BigEndianUInt32;
enum ModifierKey : uint16_t {
  modifierKeyShift = 56,
  modifierKeyControl = 59,
};

// The running system's Core Foundation version equals the version, or the version without its
// fraction.
bool macOSVersionE(double version);
// The running system is older than the version.
bool macOSVersionLT(double version);

bool isKeyDown(const BigEndianUInt32 *keyMap, uint16_t keyCode);

// Hands the address to the desktop's opener without waiting for it; true when the opener was
// started. An address that begins with "-" is refused, so that it can never read as an option.
bool sendURLToBrowser(const ucstring &url);
