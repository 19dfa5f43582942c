// Host numbers as text and text as host numbers.
#pragma once

#include "host/sdk/SdkObjects.h"

#include <optional>
#include <string>
#include <string_view>

namespace tbx_sdk {

// Plain decimal notation rounded to the number's precision, without trailing zeros: "12.5",
// "-3", "0.25".
std::string formatNumber(const FixPtObject &number);

// The host reads a number out of any text: its digits in order, the first "." as the decimal
// point, negative when a "-" stands before the first digit; every other character is skipped.
// No digit at all gives no number.
std::optional<long double> parseNumber(std::u16string_view text);

} // namespace tbx_sdk
