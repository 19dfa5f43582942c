// Mac OS Roman as the plug-in converts it itself, independent of the host's tables.
#pragma once

#include <cstdint>

namespace varnel {

// Code points of the bytes 0x80 to 0xFF, indexed by byte - 0x80 (0xDB is U+20AC, 0xF0 is U+F8FF).
extern const uint32_t kMacRomanHighCodePoints[128];

// The Mac OS Roman byte of the code point, or -1; with the flag U+2126 (ohm sign) gives 0xBD too.
int unicodeToMacRoman(uint32_t codePoint, bool ohmSignAsOmega);

} // namespace varnel
