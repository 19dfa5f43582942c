// Reports AppKit calls made off the main thread, as the platform's main-thread checker does:
// one line on stderr per call, and a count tests can read.
#pragma once

namespace appkit {

// Called at the entry of AppKit methods that must run on the main thread; `method` names the
// method in the platform's form ("-[NSWindow makeKeyAndOrderFront:]").
void checkMainThread(const char *method);

} // namespace appkit

// Test support: how many calls were reported since the process started or the last reset.
unsigned long TBXMainThreadViolationCount();
void TBXMainThreadViolationResetCount();
