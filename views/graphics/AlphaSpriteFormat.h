// Reading the run-length mask format: row cursors over sections and a walker over the runs of one
// scanline.
#pragma once

#include "views/graphics/AlphaSprite.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace alpha_sprite_format {

constexpr std::size_t kHeaderSize = sizeof(ALPHASPRITE_);
constexpr std::size_t kSectionHeaderSize = 8;
constexpr std::size_t kScanlineHeaderSize = 16;
// Zeroed bytes after the last scanline, counted in the mask's byteSize.
constexpr std::size_t kSlack = 32;
// Top bit of a section's first word; the other 31 bits are its row count.
constexpr std::uint32_t kRepeatFlag = 0x80000000u;
constexpr std::uint32_t kMaximumClear = 127;
constexpr std::uint32_t kMaximumPartial = 127;
constexpr std::uint32_t kMaximumSolid = 2047;

// Copying through memcpy lets the address have any alignment; values are in the machine's own byte
// order.
inline std::uint32_t ReadU32(const unsigned char *address) {
  std::uint32_t value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

inline std::uint64_t ReadU64(const unsigned char *address) {
  std::uint64_t value;
  std::memcpy(&value, address, sizeof value);
  return value;
}

inline void WriteU32(unsigned char *address, std::uint32_t value) {
  std::memcpy(address, &value, sizeof value);
}

inline void WriteU64(unsigned char *address, std::uint64_t value) {
  std::memcpy(address, &value, sizeof value);
}

inline std::uint64_t ScanlineLength(const unsigned char *scanline) {
  return ReadU64(scanline + 8);
}

// Walks a mask one scanline at a time, honouring repeating sections.
class RowCursor {
public:
  // The mask must not be null and must outlive the cursor, which points into it. Without sections
  // the cursor starts out invalid.
  explicit RowCursor(const ALPHASPRITE_ *mask) {
    sectionsLeft_ = mask->sectionCount;
    if (sectionsLeft_ > 0)
      EnterSection(reinterpret_cast<const unsigned char *>(mask) + kHeaderSize);
  }

  const unsigned char *Scanline() const { return scanline_; }
  bool IsValid() const { return scanline_ != nullptr; }

  void Advance() { Skip(1); }

  // Scanlines vary in length, so rows are passed by adding lengths, one by one. With 3 rows left,
  // the current one included, Skip(5) uses up those 3 and goes on 2 rows into the next section.
  void Skip(std::int64_t rows) {
    while (rows > 0 && scanline_ != nullptr) {
      // Strictly less: skipping exactly the rows left must land on the next section's first row,
      // not past the end of this one.
      if (rows < rowsLeft_) {
        rowsLeft_ -= rows;
        if (!repeating_) {
          for (; rows > 0; --rows)
            scanline_ += ScanlineLength(scanline_);
        }
        return;
      }
      rows -= rowsLeft_;
      if (!repeating_) {
        // Starts at 1 to stop on the section's last scanline; the step after it then crosses that
        // one. A repeating section has a single stored scanline, so it needs just that last step.
        for (std::int64_t row = 1; row < rowsLeft_; ++row)
          scanline_ += ScanlineLength(scanline_);
      }
      const unsigned char *next = scanline_ + ScanlineLength(scanline_);
      if (--sectionsLeft_ > 0)
        EnterSection(next);
      else
        scanline_ = nullptr;
    }
  }

private:
  void EnterSection(const unsigned char *section) {
    std::uint32_t word = ReadU32(section);
    rowsLeft_ = word & ~kRepeatFlag;
    repeating_ = (word & kRepeatFlag) != 0;
    scanline_ = section + kSectionHeaderSize;
  }

  const unsigned char *scanline_ = nullptr;
  // Counts the current section too, so reaching zero means that the mask is finished.
  std::int64_t sectionsLeft_ = 0;
  std::int64_t rowsLeft_ = 0;
  bool repeating_ = false;
};

// Calls visitor.Clear(n), visitor.Partial(bytes, n) and visitor.Solid(n) for the pixels of the
// scanline from column skip on, for at most visible pixels, in order.
template <typename Visitor>
void WalkScanline(const unsigned char *scanline, std::int64_t skip, std::int64_t visible,
                  Visitor &visitor) {
  std::uint64_t runs = ReadU64(scanline);
  const unsigned char *run = scanline + kScanlineHeaderSize;
  for (std::uint64_t index = 0; index < runs && visible > 0; ++index) {
    std::uint32_t word = ReadU32(run);
    std::int64_t counts[4] = {word & 0x7F, (word >> 7) & 0x7F, (word >> 14) & 0x7FF, word >> 25};
    const unsigned char *partials = run + 4;
    const unsigned char *secondPartials = partials + counts[1];
    for (int segment = 0; segment < 4 && visible > 0; ++segment) {
      std::int64_t count = counts[segment];
      // The skip is used up across segments. With skip 5, a clear count of 3 is passed over whole,
      // then 2 of 4 partials, and the visitor gets the remaining 2 with its byte pointer moved on
      // by 2.
      std::int64_t skipped = std::min(skip, count);
      skip -= skipped;
      std::int64_t taken = std::min(count - skipped, visible);
      if (taken <= 0)
        continue;
      visible -= taken;
      switch (segment) {
      case 0:
        visitor.Clear(taken);
        break;
      case 1:
        visitor.Partial(partials + skipped, taken);
        break;
      case 2:
        visitor.Solid(taken);
        break;
      default:
        visitor.Partial(secondPartials + skipped, taken);
        break;
      }
    }
    std::size_t partialBytes = static_cast<std::size_t>(counts[1] + counts[3]);
    // Steps over the count word and the padded bytes: 5 partial bytes occupy 8, so the run is 12
    // long.
    run += 4 + ((partialBytes + 3) & ~std::size_t{3});
  }
}

} // namespace alpha_sprite_format
