// The block parser. All searches use the host's case-insensitive search, so "##exif" headers and
// "##end" lines are found as well.
#include "fileplugin/media/metadata/MetadataBlocks.h"

#include "fileplugin/core/StandardConversions.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace varnel {

namespace {

constexpr uint16_t kCarriageReturn = 0x0D;
constexpr uint32_t kHeaderLineLimit = 2000;
constexpr uint32_t kNumberRegionLimit = 1999;

tbx::TextUniquePtr asciiText(const char *ascii) {
  tbx::TextUniquePtr text;
  text->Assign(ascii, tbx::kEncodingMacRoman);
  return text;
}

std::vector<uint16_t> unitsOf(const tbx::Text &text, uint32_t start, uint32_t count) {
  std::vector<uint16_t> units(count);
  if (count > 0)
    text.GetUnicode(units.data(), start, count);
  return units;
}

// The number behind the section name on a header line: blanks are passed over, a "-" then makes
// it negative, the region ends at a further "-", and its first run of digits is the magnitude.
bool headerNumber(const std::string &afterName, int32_t *number) {
  std::size_t position = afterName.find_first_not_of(' ');
  if (position == std::string::npos)
    return false;
  const bool negative = afterName[position] == '-';
  std::string region = afterName.substr(position, kNumberRegionLimit);
  const std::size_t nextDash = region.find('-', 1);
  if (nextDash != std::string::npos)
    region.resize(nextDash);
  const std::size_t digit = region.find_first_of("0123456789");
  if (digit == std::string::npos)
    return false;
  const long magnitude = decimalToLong(region.c_str() + digit);
  const long limited = magnitude > INT32_MAX ? INT32_MAX : magnitude;
  *number = static_cast<int32_t>(negative ? -limited : limited);
  return true;
}

} // namespace

bool parseMetadataBlocks(tbx::Text &metadata, const char *sectionName, int32_t *number,
                         tbx::Text &value, uint32_t *valueLength) {
  const uint32_t textLength = metadata.GetSize();
  const uint32_t nameLength = static_cast<uint32_t>(std::strlen(sectionName));
  const uint32_t nameAt = metadata.FindIgnoringCase(*asciiText(sectionName), 0);
  if (nameAt == tbx::Text::npos || nameAt >= textLength)
    return false;
  const uint32_t headerEnd = metadata.Find(*asciiText("\r"), nameAt);
  if (headerEnd == tbx::Text::npos || headerEnd >= textLength)
    return false;

  // The header line as bytes: the number is plain ASCII, anything else stands as 0x80.
  const uint32_t afterNameLength =
      std::min(headerEnd - std::min(headerEnd, nameAt + nameLength), kHeaderLineLimit);
  std::string afterName;
  for (uint16_t unit : unitsOf(metadata, nameAt + nameLength, afterNameLength))
    afterName += unit < 0x80 ? static_cast<char>(unit) : static_cast<char>(0x80);
  if (!headerNumber(afterName, number))
    return false;

  const uint32_t endAt = metadata.FindIgnoringCase(*asciiText("\r##END"), headerEnd + 1);
  if (endAt == tbx::Text::npos || endAt >= textLength)
    return false;
  const uint32_t valueStart = headerEnd + 1;
  const uint32_t length = endAt - valueStart;
  value.SetText(metadata, valueStart, length);
  if (valueLength)
    *valueLength = length;

  // The block goes with the CR in front of it and the rest of its end line, up to the line's CR
  // or a "##" that follows on the same line.
  const uint32_t afterEnd = endAt + 6;
  uint32_t removeEnd = textLength;
  const std::vector<uint16_t> tail = unitsOf(metadata, afterEnd, textLength - afterEnd);
  for (std::size_t index = 0; index < tail.size(); ++index) {
    if (tail[index] == kCarriageReturn ||
        (tail[index] == '#' && index + 1 < tail.size() && tail[index + 1] == '#')) {
      removeEnd = afterEnd + static_cast<uint32_t>(index);
      break;
    }
  }
  uint32_t removeStart = nameAt;
  if (removeStart > 0 && unitsOf(metadata, removeStart - 1, 1)[0] == kCarriageReturn)
    --removeStart;
  metadata.DeleteText(removeStart, removeEnd - removeStart);
  return true;
}

} // namespace varnel
