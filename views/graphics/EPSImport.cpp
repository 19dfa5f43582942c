// EPS pictures: finding the PostScript in EPS data and having Pagewright convert it.
#include "views/graphics/EPSImport.h"

#include "psconvert/client/ServiceConversion.h"

#include <cstdint>

namespace {

// The first word of a DOS EPS binary header, little-endian (the bytes C5 D0 D3 C6).
constexpr std::uint32_t kDOSHeaderMagic = 0xC6D3D0C5;
// The magic, then the PostScript section's offset and length.
constexpr std::size_t kDOSHeaderPrefix = 12;

std::uint32_t littleEndianWord(const unsigned char *bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

std::optional<EPSPostScriptSection> FindEPSPostScriptSection(const void *bytes,
                                                             std::size_t length) {
  const auto *data = static_cast<const unsigned char *>(bytes);
  if (data == nullptr)
    return std::nullopt;
  if (length < 4 || littleEndianWord(data) != kDOSHeaderMagic)
    return EPSPostScriptSection{data, length};
  if (length < kDOSHeaderPrefix)
    return std::nullopt;
  const std::uint64_t offset = littleEndianWord(data + 4);
  const std::uint64_t sectionLength = littleEndianWord(data + 8);
  if (offset > length || sectionLength > length - offset)
    return std::nullopt;
  return EPSPostScriptSection{data + offset, static_cast<std::size_t>(sectionLength)};
}

bool MacConvertPSToPDF(const void *postScript, std::size_t length, CFMutableDataRef pdf) {
  return convertPostScriptThroughService(static_cast<const UInt8 *>(postScript), length, pdf);
}
