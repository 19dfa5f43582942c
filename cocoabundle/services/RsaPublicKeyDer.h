// Finding the modulus in the DER form of an RSA public key.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vn7 {

// 0 with the modulus's offset and length (a leading zero byte left out) when the bytes begin with
// a SEQUENCE of an INTEGER, the modulus, ending before the data does, followed by another
// INTEGER; -50 for anything else, fewer than 6 bytes or a length form other than short, 0x81 and
// 0x82.
int32_t parseRsaPublicKeyDer(const uint8_t *bytes, size_t length, size_t *modulusOffset,
                             size_t *modulusLength);

} // namespace vn7
