// glibc's iconv as the peer of the host's text encodings: a character at a time when encoding,
// the whole input when decoding.
#pragma once

#include <string>
#include <string_view>

namespace tbx_test {

// The units in the iconv encoding `name`, one character at a time, "?" for a character it lacks
// or writes only approximately (a lone surrogate among them).
std::string iconvEncodeEachCharacter(const char *name, std::u16string_view units);
// The bytes decoded by iconv over the whole input, U+FFFD for each byte it cannot decode.
std::u16string iconvDecode(const char *name, std::string_view bytes);

} // namespace tbx_test
