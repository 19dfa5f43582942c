// Decimal number texts stored as Mac OS Roman (they hold only digits and "-").
#include "fileplugin/core/NumberText.h"

#include "fileplugin/core/CStrings.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/StandardConversions.h"
#include "fileplugin/core/TextFromBytes.h"

#include <cinttypes>
#include <cstdio>

namespace varnel {

namespace {

// Turns integers into decimal host texts and reads them back. The writers format into a temporary
// std::string and pass it to assignCString or appendCString, so they differ only in number type
// and in replacing or extending the text. The readers copy the text into a stack buffer and parse
// that. No state is kept between calls.
constexpr uint32_t kNumberBufferSize = 2000;

// The longest 64-bit form, "-9223372036854775808", takes 20 characters and a terminator, so 32
// bytes suffice. The format must match Value exactly, since snprintf cannot check it.
template <typename Value> std::string decimal(const char *format, Value value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// The buffer must hold kNumberBufferSize bytes; its size is not passed in.
void readAsMacRoman(const tbx::Text &text, char *buffer) {
  buffer[0] = '\0';
  text.GetBytes(buffer, kNumberBufferSize - 1, 0, tbx::Text::npos, kEncodingMacRoman);
}

} // namespace

void assignUnsigned(uint32_t value, tbx::Text &text) {
  assignCString(decimal("%" PRIu32, value).c_str(), text, kEncodingMacRoman);
}

void assignLong(int64_t value, tbx::Text &text) {
  assignCString(decimal("%" PRId64, value).c_str(), text, kEncodingMacRoman);
}

void assignUInt64(uint64_t value, tbx::Text &text) {
  assignCString(decimal("%" PRIu64, value).c_str(), text, kEncodingMacRoman);
}

void appendInt(int32_t value, tbx::Text &text) {
  appendCString(decimal("%" PRId32, value).c_str(), text, kEncodingMacRoman);
}

void appendUnsigned(uint32_t value, tbx::Text &text) {
  appendCString(decimal("%" PRIu32, value).c_str(), text, kEncodingMacRoman);
}

void appendUInt64(uint64_t value, tbx::Text &text) {
  appendCString(decimal("%" PRIu64, value).c_str(), text, kEncodingMacRoman);
}

void appendInt64(int64_t value, tbx::Text &text) {
  appendCString(decimal("%" PRId64, value).c_str(), text, kEncodingMacRoman);
}

void assignBoolText(int flag, tbx::Text &text) {
  assignCString(flag != 0 ? "1" : "0", text, kEncodingMacRoman);
}

long textToLong(const tbx::Text &text) {
  char buffer[kNumberBufferSize];
  readAsMacRoman(text, buffer);
  // Preset, so that a parse that stores nothing yields 0.
  long value = 0;
  parseLong(buffer, &value);
  return value;
}

uint32_t textToUnsigned(const tbx::Text &text) {
  char buffer[kNumberBufferSize];
  readAsMacRoman(text, buffer);
  uint32_t value = 0;
  parseUnsigned(buffer, &value);
  return value;
}

} // namespace varnel
