// The host text encoding codes the plug-in uses and how a function's switches choose one.
#pragma once

#include <cstdint>

namespace varnel {

// Codes 0 to 36 are the host's own encoding numbers; 4200 is the plug-in's one byte per character.
inline constexpr int32_t kEncodingNative = 0;
inline constexpr int32_t kEncodingUtf8 = 1;
inline constexpr int32_t kEncodingDOSLatin = 2;
inline constexpr int32_t kEncodingAsciiWindows = 3;
inline constexpr int32_t kEncodingMacRoman = 4;
inline constexpr int32_t kEncodingIsoLatin1 = 5;
inline constexpr int32_t kEncodingBytesOnly = 4200;
// Script steps pass this where the encoding is to be read from the switches.
inline constexpr int32_t kEncodingFromSwitches = -101;

// The code named by "-Encoding=" and a known name anywhere in the switches (names are tried in a
// fixed order, so "iso_8859_15" wins over its prefix "iso_8859_1"), else the default.
int32_t parseEncodingSwitch(const char *switches, int32_t defaultCode);
// The code when it is below 37 (compared unsigned) or 4200, else UTF-8.
int32_t validEncodingOrUtf8(int32_t code);

} // namespace varnel
