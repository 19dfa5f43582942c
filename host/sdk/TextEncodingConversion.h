// The host's conversions between UTF-16 and the bytes of its numbered text encodings.
#pragma once

#include "host/sdk/SdkObjects.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tbx_sdk {

bool knownEncoding(int32_t encoding);
// The encoding that "native" (0) stands for: a host setting, TBX_NATIVE_TEXT_ENCODING (a host
// encoding number from 1 to 36), Mac OS Roman (4) when unset or invalid.
int32_t nativeTextEncoding();
// Bytes the encoding cannot decode become U+FFFD; conversion goes on after them.
std::u16string decodeBytes(int32_t encoding, std::string_view bytes);
// The same units, in the buffer a text keeps them in.
UnitBuffer decodeToUnits(int32_t encoding, std::string_view bytes);
// A character the encoding lacks, and a lone surrogate, becomes "?"; the tag characters (U+E0000
// to U+E007F) are left out, as iconv leaves them out.
std::string encodeUnits(int32_t encoding, std::u16string_view units);
// The same bytes written into the destination, up to the last whole character that fits into
// `capacity` bytes; answers how many were written.
size_t encodeUnitsInto(int32_t encoding, std::u16string_view units, char *destination,
                       size_t capacity);

} // namespace tbx_sdk
