// Small helpers that make host texts from UTF-16 and read them back, for the tests of this folder.
#pragma once

#include "host/sdk/HostValues.h"
#include "host/sdk/TbWrapper.h"

#include <cstdio>
#include <string>

namespace fileplugin_test {

inline tbx::TextUniquePtr makeText(std::u16string_view units) {
  tbx::TextUniquePtr text;
  tbx_host::assignUtf16(*text, units);
  return text;
}

inline std::u16string unitsOf(const tbx::Text &text) {
  return tbx_host::textToUtf16(text);
}

inline std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char byte : bytes) {
    if (!out.empty())
      out += ' ';
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

inline std::string hexUnits(const std::u16string &units) {
  std::string out;
  char buffer[8];
  for (char16_t unit : units) {
    std::snprintf(buffer, sizeof buffer, "%s%04X", out.empty() ? "" : " ", unit);
    out += buffer;
  }
  return out;
}

} // namespace fileplugin_test
