// Switch matching by plain substring search, so the order and spelling around an option never
// matter.
#include "fileplugin/core/Switches.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/StandardConversions.h"

#include <cstring>

namespace varnel {

namespace {

// Looks for option words in the switches text and reads the number after one. findSwitch gives the
// position of the first match, extractNumberRun copies the digits after it into the caller's
// buffer, and the getSwitch functions convert that run with the "C" locale helpers. No state is
// kept between calls, and each getter sets its value to 0 before it searches.
constexpr std::size_t kValueRegionLimit = 1999;

// Position of the first ASCII-folded occurrence of the word, or -1.
long findSwitch(const char *switches, const char *word) {
  if (switches == nullptr || word == nullptr)
    return -1;
  const std::size_t switchesLength = std::strlen(switches);
  const std::size_t wordLength = std::strlen(word);
  if (wordLength > switchesLength)
    return -1;
  if (wordLength == 0)
    return 0;
  // Word boundaries are not checked: "-Max" is also found in "-MaxSize=5", and a getter would then
  // read 5.
  for (std::size_t start = 0; start + wordLength <= switchesLength; ++start) {
    if (compareBytes(switches + start, word, static_cast<int64_t>(wordLength), false) == 0)
      return static_cast<long>(start);
  }
  return -1;
}

enum class NumberKind { Signed, Unsigned, Decimal };

// Copies the digits (and points, for decimals) of the value into `run`; false when there are none.
bool extractNumberRun(const char *switches, const char *word, NumberKind kind, char *run,
                      bool *negative) {
  *negative = false;
  const long found = findSwitch(switches, word);
  if (found < 0)
    return false;
  const char *region = switches + found + std::strlen(word);
  std::size_t regionLength = 0;
  // For "-From" in "-From=10 -To=20" the region is "=10 ", so digits of a later option are not
  // read. A "-" directly after the word stays in the region as a possible sign.
  while (region[regionLength] != '\0' && regionLength < kValueRegionLimit &&
         !(region[regionLength] == '-' && regionLength > 0))
    ++regionLength;
  if (regionLength == 0)
    return false;
  std::size_t index = 0;
  if (kind == NumberKind::Signed && region[0] == '-') {
    *negative = true;
    index = 1;
  }
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  // Only a digit ends this skip, so "=", blanks and a leading point are passed over.
  while (index < regionLength && !isDigit(region[index]))
    ++index;
  if (index == regionLength)
    return false;
  std::size_t length = 0;
  while (index + length < regionLength &&
         (isDigit(region[index + length]) ||
          (kind == NumberKind::Decimal && region[index + length] == '.')))
    ++length;
  // The run is at most 1999 bytes and the callers' buffers hold 2000, so the ending zero fits.
  std::memcpy(run, region + index, length);
  run[length] = '\0';
  return true;
}

} // namespace

bool hasSwitch(const char *switches, const char *word) {
  return findSwitch(switches, word) >= 0;
}

bool getSwitchLong(const char *switches, const char *word, long *value) {
  *value = 0;
  char run[kValueRegionLimit + 1];
  bool negative = false;
  if (!extractNumberRun(switches, word, NumberKind::Signed, run, &negative))
    return false;
  // The run has no sign and the conversion saturates at LONG_MAX, whose negation still fits a
  // long.
  const long magnitude = decimalToLong(run);
  *value = negative ? -magnitude : magnitude;
  return true;
}

bool getSwitchUnsigned(const char *switches, const char *word, uint32_t *value) {
  *value = 0;
  char run[kValueRegionLimit + 1];
  bool negative = false;
  if (!extractNumberRun(switches, word, NumberKind::Unsigned, run, &negative))
    return false;
  *value = static_cast<uint32_t>(decimalToUnsignedLong(run));
  return true;
}

bool getSwitchFloat(const char *switches, const char *word, float *value) {
  *value = 0;
  char run[kValueRegionLimit + 1];
  bool negative = false;
  if (!extractNumberRun(switches, word, NumberKind::Decimal, run, &negative))
    return false;
  *value = decimalToFloat(run);
  return true;
}

} // namespace varnel
