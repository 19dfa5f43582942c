// Services over the system shared with the companion bundle: the alert sound, a two-button alert,
// Core Foundation strings, localized strings, switch readers for UTF-8 switches and the system
// version.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

namespace varnel {

// Plays the user's alert sound.
void playAlertSound();
// A modal critical alert with the message and two buttons, run on the calling thread: 1 for the
// first button, 2 for the second, 0 otherwise.
int32_t showAlertWithButtons(CFStringRef message, CFStringRef firstButton,
                             CFStringRef secondButton);
// The same for host texts.
int32_t showTwoButtonAlert(const tbx::Text &message, const tbx::Text &firstButton,
                           const tbx::Text &secondButton);

// A new CFString of the text's UTF-16 units (never null for an empty text); -108 when it cannot
// be made.
int32_t textToCFString(const tbx::Text &text, CFStringRef *string);
// The text becomes the string's units; -4176 (text unchanged) for a null string.
int32_t cfStringToText(CFStringRef string, tbx::Text &text);
// At most `count` units and a zero unit (the buffer holds count + 1); empty for a null string.
int32_t cfStringToUniChars(CFStringRef string, uint16_t *buffer, uint32_t count);
// A new zero-terminated UTF-8 copy (release with delete[]); null for a null string or when a
// non-empty string gives no bytes. Characters UTF-8 cannot carry become the byte 0xFF.
char *cfStringToNewUtf8(CFStringRef string);

// The string of the key made from the format and the number, looked up in the bundle's table,
// copied into the buffer with a zero unit: its length, or 0 when missing or without room.
uint32_t copyLocalizedString(CFBundleRef bundle, const char *tableName, const char *keyFormat,
                             int32_t number, uint16_t *buffer, uint32_t bufferSize);
// The text becomes the localized string (empty when there is none); with `cutAtParenthesis`
// everything from the first "(" on is deleted.
void getLocalizedText(CFBundleRef bundle, const char *tableName, const char *keyFormat,
                      int32_t number, tbx::Text &text, bool cutAtParenthesis);

// True when the name occurs anywhere in the UTF-8 switches without regard to case; false for
// null switches or bytes that are not UTF-8.
bool utf8ContainsIgnoringCase(const char *switches, CFStringRef name);
// True and the number after the name ("-MovieTimeSecs=2.5" gives 2.5, "=-3" gives -3); false
// and 0 when the switches, the name or a number are missing.
bool readSwitchDouble(const char *switches, const char *name, double *value);

// The system's answer for a selector ('sys1' major, 'sys2' minor version); 0 or an error.
int32_t callGestalt(uint32_t selector, int32_t *response);
// True when the running system is at least major.minor.
bool isSystemVersionAtLeast(int32_t major, int32_t minor);
// The comparison behind it, for a given system version.
bool versionAtLeast(int32_t systemMajor, int32_t systemMinor, int32_t major, int32_t minor);

} // namespace varnel
