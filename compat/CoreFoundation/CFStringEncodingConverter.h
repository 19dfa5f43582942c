// Part of the Core Foundation stand-in (private): conversions between bytes in a text encoding
// and UTF-16, used by CFString.
#pragma once

#include <CoreFoundation/CFString.h>

#include <string>
#include <string_view>

namespace cfinternal {

// Decodes bytes into UTF-16; false when the bytes are not valid in the encoding or the encoding
// is not available. A byte-order mark is honoured and dropped for the Unicode encodings.
bool decodeBytes(const UInt8 *bytes, CFIndex length, CFStringEncoding encoding,
                 bool isExternalRepresentation, std::u16string &units);

struct EncodeResult {
  CFIndex charactersConverted = 0; // UTF-16 units consumed
  bool complete = false;           // every unit was converted
};
// Encodes units, appending to bytes, stopping before the output would exceed maxBytes
// (negative: no limit) or at a character the encoding cannot carry when lossByte is 0.
EncodeResult encodeUnits(std::u16string_view units, CFStringEncoding encoding, UInt8 lossByte,
                         bool isExternalRepresentation, CFIndex maxBytes, std::string &bytes);

bool encodingIsAvailable(CFStringEncoding encoding);
// The IANA name of an encoding, or null.
const char *ianaNameOfEncoding(CFStringEncoding encoding);
CFStringEncoding encodingOfIANAName(std::string_view name);

} // namespace cfinternal
