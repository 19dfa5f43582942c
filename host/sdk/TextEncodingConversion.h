// The host's conversions between UTF-16 and the bytes of its numbered text encodings.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tbx_sdk {

bool knownEncoding(int32_t encoding);
// The encoding that "native" (0) stands for: a host setting, TBX_NATIVE_TEXT_ENCODING (a host
// encoding number from 1 to 36), Mac OS Roman (4) when unset or invalid.
int32_t nativeTextEncoding();
// Bytes the encoding cannot decode become U+FFFD; conversion goes on after them.
std::u16string decodeBytes(int32_t encoding, std::string_view bytes);
// A character the encoding lacks, and a lone surrogate, becomes "?". `characterEnds`, when
// given, receives the byte offset just after each character's bytes. Encoding stops after the
// first character that ends beyond `byteLimit`.
std::string encodeUnits(int32_t encoding, std::u16string_view units,
                        std::vector<size_t> *characterEnds = nullptr, size_t byteLimit = SIZE_MAX);

} // namespace tbx_sdk
