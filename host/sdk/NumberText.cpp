// Host numbers as text and text as host numbers.
#include "host/sdk/NumberText.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tbx_sdk {

std::string formatNumber(const FixPtObject &number) {
  if (!std::isfinite(number.value))
    return "?";
  // Decimals beyond the significant digits a long double carries are binary residue, not part of
  // the number the user wrote: 12345678901234.5678 must not print as ...5677995681762695.
  int integerDigits =
      number.value == 0 ? 1 : int(std::floor(std::log10(std::fabs(number.value)))) + 1;
  int precision = std::clamp(std::min(number.precision, LDBL_DIG - integerDigits), 0, 400);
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
