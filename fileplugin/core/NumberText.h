// Numbers written into host texts and read back from them, in fixed decimal forms.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

void assignUnsigned(uint32_t value, tbx::Text &text);
void assignLong(int64_t value, tbx::Text &text);
void assignUInt64(uint64_t value, tbx::Text &text);
void appendInt(int32_t value, tbx::Text &text);
void appendUnsigned(uint32_t value, tbx::Text &text);
void appendUInt64(uint64_t value, tbx::Text &text);
void appendInt64(int64_t value, tbx::Text &text);
// "1" for a non-zero flag, else "0".
void assignBoolText(int flag, tbx::Text &text);

// The text's first 1999 bytes as Mac OS Roman, read base 10 (0 without digits).
long textToLong(const tbx::Text &text);
uint32_t textToUnsigned(const tbx::Text &text);

} // namespace varnel
