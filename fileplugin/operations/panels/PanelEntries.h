// The three plain entries that run a panel on the main thread, callable from any thread: each
// waits until the user has answered and returns 0 when the user confirmed, -1 otherwise.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

namespace varnel {

// Texts of the switches and the title are UTF-8; a null or empty title leaves the panel's own,
// a null start folder leaves the start to the panel. The file types are one CR-separated string
// (null: every type). The chosen paths are appended to the result, separated by CR.
int32_t runSelectFilePanel(const char *switches, CFStringRef prompt, const char *title,
                           const char *startFolder, CFStringRef fileTypes,
                           CFMutableStringRef result);
int32_t runSaveFilePanel(const char *switches, CFStringRef prompt, const char *title,
                         CFStringRef proposedName, const char *startFolder,
                         CFMutableStringRef result);
int32_t runSelectFolderPanel(const char *switches, CFStringRef prompt, const char *title,
                             const char *startFolder, CFMutableStringRef result);

} // namespace varnel
