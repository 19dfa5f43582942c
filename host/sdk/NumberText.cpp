// Host numbers as text and text as host numbers.
#include "host/sdk/NumberText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tbx_sdk {

std::string formatNumber(const FixPtObject &number) {
  if (!std::isfinite(number.value))
    return "?";
  int precision = std::clamp(number.precision, 0, 400);
  std::vector<char> buffer(std::max<size_t>(64, 4970 + precision));
  std::snprintf(buffer.data(), buffer.size(), "%.*Lf", precision, number.value);
  std::string text(buffer.data());
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0')
      text.pop_back();
    if (text.back() == '.')
      text.pop_back();
  }
  if (text == "-0")
    text = "0";
  return text;
}

std::optional<long double> parseNumber(std::u16string_view text) {
  std::string digits;
  bool negative = false;
  bool seenPoint = false;
  bool seenDigit = false;
  for (char16_t unit : text) {
    if (unit >= u'0' && unit <= u'9') {
      digits += static_cast<char>(unit);
      seenDigit = true;
    } else if (unit == u'.' && !seenPoint) {
      digits += '.';
      seenPoint = true;
    } else if (unit == u'-' && !seenDigit) {
      negative = true;
    }
  }
  if (!seenDigit)
    return std::nullopt;
  long double value = std::strtold(digits.c_str(), nullptr);
  return negative ? -value : value;
}

} // namespace tbx_sdk
