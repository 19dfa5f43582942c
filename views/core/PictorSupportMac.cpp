// AppKit's modifier flags and phases in the library's values, and the time-stamp clock.
#include "views/core/PictorSupportMac.h"

#include "views/core/IEvent.h"

#include <AppKit/NSEvent.h>
#include <Foundation/NSProcessInfo.h>

#include <utility>

// Translates AppKit's event values into the library's own and reads the clock for time stamps. A
// phase is matched as one whole value, so a combination of phase bits gives none, while modifier
// flags are tested one by one and collected. The functions keep no state and do not call each
// other.
int PictorSupportMac::NSEventPhaseToIEventPhase(unsigned long phase) {
  switch (phase) {
  case NSEventPhaseBegan:
    return kEventPhaseBegan;
  case NSEventPhaseStationary:
    return kEventPhaseStationary;
  case NSEventPhaseChanged:
    return kEventPhaseChanged;
  case NSEventPhaseEnded:
    return kEventPhaseEnded;
  case NSEventPhaseCancelled:
    return kEventPhaseCancelled;
  default:
    return kEventPhaseNone;
  }
}

unsigned long long PictorSupportMac::GetModifiersFromOSModifierFlags(unsigned long flags) {
  static constexpr std::pair<NSEventModifierFlags, unsigned long long> kModifiers[] = {
      {NSEventModifierFlagCapsLock, kEventModifierCapsLock},
      {NSEventModifierFlagShift, kEventModifierShift},
      {NSEventModifierFlagControl, kEventModifierControl},
      {NSEventModifierFlagOption, kEventModifierOption},
      {NSEventModifierFlagCommand, kEventModifierCommand},
      {NSEventModifierFlagNumericPad, kEventModifierNumericPad},
      {NSEventModifierFlagHelp, kEventModifierHelp},
      {NSEventModifierFlagFunction, kEventModifierFunction},
  };
  unsigned long long modifiers = 0;
  // Shift held with Command gives kEventModifierShift | kEventModifierCommand; flags that match no
  // row leave the result at 0.
  for (const auto &[flag, modifier] : kModifiers)
    if (flags & flag)
      modifiers |= modifier;
  return modifiers;
}

double timeSinceStartup() {
  // Uptime leaves out time asleep and is no calendar time, so stamps are good for differences
  // only.
  return NSProcessInfo::processInfo()->systemUptime();
}
