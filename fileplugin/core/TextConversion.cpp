// Text conversion functions.
#include "fileplugin/core/TextConversion.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"

#include <cstdlib>
#include <vector>

namespace varnel {

namespace {

// Answers two kinds of host call: one gives its text back unchanged, the other turns a list of
// numbers into characters. Parameter 0 holds the switches, so the cursor for the texts starts at
// 1. asciiValueToTextImpl lets nextAsciiValueItem take one item after another off its copy of the
// values until nothing is left. Too few parameters are reported through the result, and the
// functions themselves return 0 in every case.
constexpr uint32_t kItemBufferSize = 2000;

// The buffer starts out all zero, so it is a valid empty string even if nothing is written to it.
std::vector<char> readSwitches(const tbx::DataVect &parameters) {
  std::vector<char> switches(kSwitchesBufferSize, '\0');
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches.data(), kSwitchesBufferSize, &cursor, kEncodingNative);
  return switches;
}

} // namespace

int32_t convertTbTextImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                          tbx::Data &result) {
  if (parameters.Size() == 0) {
    setResultErrorCode(kParameterError, result);
    return 0;
  }
  readSwitches(parameters);
  tbx::TextUniquePtr text;
  uint32_t cursor = 1;
  getParamAsText(parameters, *text, &cursor);
  setResultTextInLocaleOfFirst(*text, parameters, result);
  return 0;
}

bool nextAsciiValueItem(tbx::Text &values, const tbx::Text &separator, char *buffer,
                        uint32_t bufferSize) {
  if (values.GetSize() == 0)
    return false;
  const uint32_t bar = findNthCStringInText(values, "|", kEncodingMacRoman, 0, 1, true);
  const uint32_t separatorAt =
      separator.GetSize() == 0 ? kNotFound : findNthInText(values, separator, 0, 1, false);
  uint32_t cut = kNotFound;
  uint32_t removed = 0;
  // The nearer cut wins, and a tie goes to the bar. "65|66 67" with a blank as separator is cut at
  // 2 and leaves "66 67".
  if (bar != kNotFound && (separatorAt == kNotFound || bar <= separatorAt)) {
    cut = bar;
    removed = 1;
  } else if (separatorAt != kNotFound) {
    cut = separatorAt;
    removed = separator.GetSize();
  }
  // The item must be copied out before the deletion below removes it from the values.
  textToCString(values, 0, cut, bufferSize, false, buffer, kEncodingNative);
  if (cut == kNotFound)
    values.DeleteText(0, tbx::Text::npos);
  else
    values.DeleteText(0, cut + removed);
  // An empty item also counts, as in "|65". Each call shortens the values, so the caller's loop
  // comes to an end.
  return true;
}

int32_t asciiValueToTextImpl(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                             tbx::Data &result) {
  if (parameters.Size() < 2) {
    setResultErrorCode(kParameterError, result);
    return 0;
  }
  const std::vector<char> switches = readSwitches(parameters);
  tbx::TextUniquePtr values, separator, answer;
  uint32_t cursor = 1;
  getParamAsText(parameters, *values, &cursor);
  if (parameters.Size() > 2)
    getParamAsText(parameters, *separator, &cursor);
  // Without this, an absent or empty separator would leave "|" as the only place to cut.
  if (separator->GetSize() == 0)
    assignCString(" ", *separator, kEncodingMacRoman);
  const int32_t encoding = parseEncodingSwitch(switches.data(), kEncodingNative);
  std::vector<char> item(kItemBufferSize, '\0');
  while (nextAsciiValueItem(*values, *separator, item.data(), kItemBufferSize)) {
    // The "%i" forms (decimal, "0x" hexadecimal, a leading "0" octal), read without overflow.
    char *end = nullptr;
    const long number = std::strtol(item.data(), &end, 0);
    // Unusable items are passed over and do not end the list: "65|x|300|66" gives "AB".
    if (end == item.data() || number < 0 || number > 255)
      continue;
    // Without an encoding switch the number is a code point, so 233 gives U+00E9. Otherwise it is
    // a byte of that encoding: 189 in Mac OS Roman gives U+03A9.
    if (encoding == kEncodingNative)
      appendCodePoint(static_cast<uint32_t>(number), *answer);
    else
      appendByteAsChar(static_cast<uint8_t>(number), *answer, encoding);
  }
  setResultTextInLocaleOfFirst(*answer, parameters, result);
  return 0;
}

} // namespace varnel
