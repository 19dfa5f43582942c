// Decoding UTF-8 that mixes ASCII with two- and three-byte sequences (accented Latin, the
// alphabets after it, CJK) sixteen bytes a step with wide vector instructions, where the processor
// has them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tbx_sdk {

// Whether decodeUtf8Blocks can be called on this processor.
bool utf8BlockDecoderAvailable();

// Decodes blocks of sixteen bytes from bytes[at] on, while eighteen bytes or more are left and a
// block holds only ASCII and whole, valid sequences of two and three bytes (a sequence that runs
// past a block's end begins the next block); moves `at` and `out` past what it decoded and stops
// before the first block that holds anything else (a four-byte sequence, an invalid one, a stray
// byte), which the caller decodes one sequence at a time. Writes at most one unit a byte it
// decodes, and up to sixteen units at `out` in every step.
void decodeUtf8Blocks(const uint8_t *bytes, std::size_t size, std::size_t &at, char16_t *&out);

} // namespace tbx_sdk
