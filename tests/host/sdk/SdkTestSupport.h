// Small helpers shared by the SDK's tests: texts from and to UTF-16 and bytes as hexadecimal.
#pragma once

#include "host/sdk/HostValues.h"
#include "host/sdk/TbWrapper.h"

#include <string>
#include <string_view>

namespace sdk_test {

// Tests use these helpers to build texts from UTF-16 and to show bytes as readable hexadecimal
// when a comparison fails.
inline std::u16string unitsOf(const tbx::Text &text) {
  return tbx_host::textToUtf16(text);
}

inline void setUnits(tbx::Text &text, std::u16string_view units) {
  // The length counts UTF-16 units, so a surrogate pair counts as two and zeros inside the text
  // are kept.
  text.AssignUnicodeWithLength(reinterpret_cast<const uint16_t *>(units.data()),
                               static_cast<uint32_t>(units.size()));
}

inline std::string hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (char byte : bytes) {
    if (!text.empty())
      text += ' ';
    // The cast keeps bytes from 0x80 up from being negative where char is signed.
    text += digits[static_cast<uint8_t>(byte) >> 4];
    text += digits[static_cast<uint8_t>(byte) & 0xF];
  }
  return text;
}

inline std::string fromHex(std::string_view text) {
  std::string bytes;
  // A single leftover character is ignored, such as the newline Python prints.
  for (size_t position = 0; position + 1 < text.size();) {
    if (text[position] == ' ') {
      ++position;
      continue;
    }
    bytes += static_cast<char>(std::stoi(std::string(text.substr(position, 2)), nullptr, 16));
    position += 2;
  }
  return bytes;
}

} // namespace sdk_test
