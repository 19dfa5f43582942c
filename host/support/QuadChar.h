// Four-character type codes of the Support framework, such as the picture formats.
#pragma once

#include <cstdint>

namespace Zenth {

// Packs four characters into one 32-bit number, the first in the highest byte, so that codes
// compare as integers.
struct QuadChar {
  static const QuadChar kType_JPEG;
  static const QuadChar kType_PNG;
  static const QuadChar kType_PDF;
  static const QuadChar kType_EPS;
  static const QuadChar kType_Unknown;

  std::uint32_t code = 0;

  static constexpr QuadChar FromCharacters(const char (&characters)[5]) {
    // Going through unsigned char keeps a negative char from sign-extending into the higher bytes.
    // "PNGf" gives 0x504E4766.
    return {static_cast<std::uint32_t>(static_cast<unsigned char>(characters[0])) << 24 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(characters[1])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(characters[2])) << 8 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(characters[3]))};
  }

  friend constexpr bool operator==(const QuadChar &, const QuadChar &) = default;
  friend constexpr auto operator<=>(const QuadChar &, const QuadChar &) = default;
};

// The constants are only declared in the class, where its type is still incomplete, and defined
// here; inline allows the header in several translation units.
inline constexpr QuadChar QuadChar::kType_JPEG = QuadChar::FromCharacters("JPEG");
inline constexpr QuadChar QuadChar::kType_PNG = QuadChar::FromCharacters("PNGf");
inline constexpr QuadChar QuadChar::kType_PDF = QuadChar::FromCharacters("PDF ");
inline constexpr QuadChar QuadChar::kType_EPS = QuadChar::FromCharacters("EPSF");
inline constexpr QuadChar QuadChar::kType_Unknown = QuadChar::FromCharacters("????");

} // namespace Zenth
