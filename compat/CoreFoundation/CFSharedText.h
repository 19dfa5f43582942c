// Text pieces of the Core Foundation stand-in that the other stand-ins (Core Services, the SDK and
// the host) convert with too, so that none of them keeps a copy that could drift. Not platform
// interfaces.
#pragma once

#include <string>

namespace cfinternal {

// Mac OS Roman's upper half: entry i is the code point of byte 0x80 + i, in the mapping's
// version with the euro sign at 0xDB.
extern const char16_t macRomanHighHalf[128];

// Appends the UTF-8 form of a code point (at most U+10FFFF; the caller decides what a surrogate
// code point becomes).
void appendUTF8(std::string &bytes, char32_t codePoint);

} // namespace cfinternal
