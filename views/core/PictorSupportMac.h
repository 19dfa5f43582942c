// What events take from the platform: AppKit's modifier flags and gesture phases in the library's
// values, and the clock of event time stamps.
#pragma once

namespace PictorSupportMac {

// A phase of EventPhase for an AppKit phase; values the library does not know (AppKit's "may
// begin" among them) give none.
int NSEventPhaseToIEventPhase(unsigned long phase);
// The EventModifier bits for AppKit's device-independent modifier flags; other bits are dropped.
unsigned long long GetModifiersFromOSModifierFlags(unsigned long flags);

} // namespace PictorSupportMac

// Seconds since the system started: the time stamp the library's own callers give events.
double timeSinceStartup();
