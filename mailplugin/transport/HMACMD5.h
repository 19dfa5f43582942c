// HMAC-MD5 (RFC 2104) over the plug-in's MD5, as CRAM-MD5 authentication answers a challenge.
#pragma once

#include <string>

// The keyed digest of a message, as 32 lower-case hexadecimal digits. A key longer than the
// 64-byte block is first replaced by its own digest.
std::string hmacMD5Hex(const std::string &key, const std::string &message);
