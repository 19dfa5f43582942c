// Making, copying and freeing run-length coverage masks.
#include "views/graphics/AlphaSprite.h"
#include "views/graphics/AlphaSpriteFormat.h"

#include <cstdlib>
#include <cstring>
#include <limits>

using namespace alpha_sprite_format;

namespace {

// The encoder's state while one bitmap is encoded.
struct CR_CREATESTRUCT_ {
  // Borrowed from the caller for the length of the encoding; four bytes per pixel, of which the
  // encoder reads just the fourth, the alpha.
  const unsigned char *source;
  unsigned long long rowBytes;
  std::int64_t width;
  // Holds one encoded scanline and is overwritten by the next row, so a row must be copied out
  // before another is encoded.
  unsigned char *scratch;
  bool normalAlphas;
};

// Largest side accepted: counts of scanlines must fit in 31 bits and the work block in memory.
constexpr std::int64_t kLargestSide = 1LL << 30;

// Packs as many pixels as fit one run, in the fixed order clear, partial, solid, partial, where a
// segment may be empty. With pixels left it takes at least one, so the caller's loop ends. Inverse
// alphas 0, 0, 128, 255, 255 give counts 2, 1, 2, 0 and the single byte 127, padded to 8 bytes in
// all.
template <bool Inverse>
unsigned char *CR_EncodeRunToScratch(const unsigned char *&alpha, std::int64_t &pixelsLeft,
                                     unsigned char *cursor) {
  // The count word comes first in the run but its counts are known last, so its four bytes are
  // reserved here and filled after the segments.
  unsigned char *word = cursor;
  cursor += 4;
  std::uint32_t clear = 0, firstPartials = 0, solid = 0, secondPartials = 0;
  std::int64_t limit = std::min<std::int64_t>(pixelsLeft, kMaximumClear);
  // The limit is tested before the alpha is read, which keeps the read inside the row.
  while (clear < limit && *alpha == 0) {
    ++clear;
    alpha += 4;
  }
  pixelsLeft -= clear;
  auto partials = [&](std::uint32_t &count) {
    std::int64_t partialLimit = std::min<std::int64_t>(pixelsLeft, kMaximumPartial);
    while (count < partialLimit && *alpha != 0 && *alpha != 255) {
      *cursor++ = Inverse ? static_cast<unsigned char>(255 - *alpha) : *alpha;
      ++count;
      alpha += 4;
    }
    pixelsLeft -= count;
  };
  partials(firstPartials);
  limit = std::min<std::int64_t>(pixelsLeft, kMaximumSolid);
  while (solid < limit && *alpha == 255) {
    ++solid;
    alpha += 4;
  }
  pixelsLeft -= solid;
  partials(secondPartials);
  // The caps match the field widths: 127 fills 7 bits and 2047 fills 11, so no count spills into
  // its neighbour.
  WriteU32(word, clear | firstPartials << 7 | solid << 14 | secondPartials << 25);
  // WalkScanline rounds the partial bytes up in the same way to find the next run. Zero padding
  // also makes equal rows equal byte for byte, which the row comparison relies on.
  while ((cursor - word) % 4 != 0)
    *cursor++ = 0;
  return cursor;
}

// Encodes one row into the scratch buffer; answers the scanline's byte length.
std::size_t CR_EncodeScanlineToScratch(CR_CREATESTRUCT_ &state, std::int64_t row) {
  const unsigned char *alpha = state.source + state.rowBytes * static_cast<std::uint64_t>(row) + 3;
  std::int64_t pixelsLeft = state.width;
  unsigned char *cursor = state.scratch + kScanlineHeaderSize;
  std::uint64_t runs = 0;
  // A row of width zero gets no runs, just the 16-byte header.
  while (pixelsLeft > 0) {
    cursor = state.normalAlphas ? CR_EncodeRunToScratch<false>(alpha, pixelsLeft, cursor)
                                : CR_EncodeRunToScratch<true>(alpha, pixelsLeft, cursor);
    ++runs;
  }
  std::size_t length = static_cast<std::size_t>(cursor - state.scratch);
  WriteU64(state.scratch, runs);
  // The length counts the header too, so adding it to a scanline's address gives the end of that
  // scanline.
  WriteU64(state.scratch + 8, length);
  return length;
}

} // namespace

// Encodes row by row and groups the results: plain sections store each scanline, repeating ones
// store a single scanline with a count. Rows A, B, B, C become plain A, repeating B with count 2,
// plain C. The block returned is released with ALPHASPRITE_Destroy; a height of zero gives a mask
// without sections.
ALPHASPRITE_ *ALPHASPRITE_CreateFromBGRABitmap(const void *bits, long long width, long long height,
                                               unsigned long long rowBytes, bool normalAlphas) {
  if (width < 0 || height < 0 || width > kLargestSide || height > kLargestSide ||
      static_cast<unsigned long long>(width) > rowBytes / 4 || (bits == nullptr && height > 0))
    return nullptr;
  // A run covers at least one pixel and takes at most 8 bytes per pixel covered; the 24 are the
  // scanline header and one section header.
  std::size_t scratchSize = static_cast<std::size_t>(width) * 8 + 24;
  unsigned __int128 workSize =
      static_cast<unsigned __int128>(scratchSize) * static_cast<std::uint64_t>(height) + 80;
  if (workSize > std::numeric_limits<std::size_t>::max() / 2)
    return nullptr;
  auto *work = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(workSize)));
  auto *scratch = static_cast<unsigned char *>(std::malloc(scratchSize));
  if (work == nullptr || scratch == nullptr) {
    std::free(work);
    std::free(scratch);
    return nullptr;
  }
  CR_CREATESTRUCT_ state{static_cast<const unsigned char *>(bits), rowBytes, width, scratch,
                         normalAlphas};
  ALPHASPRITE_ header{0, 0, width, height, 0, 0};
  unsigned char *cursor = work + kHeaderSize;

  unsigned char *section = nullptr;
  std::uint32_t count = 0;
  bool repeating = false;
  // Points at the stored copy of the latest scanline inside work, against which the next row is
  // compared.
  unsigned char *previous = nullptr;
  std::size_t previousLength = 0;
  // A repeating section starts at two rows: the one just taken out of the plain section and the
  // equal one now in scratch.
  auto openSection = [&](std::size_t length, bool repeat) {
    section = cursor;
    cursor += kSectionHeaderSize;
    std::memcpy(cursor, scratch, length);
    previous = cursor;
    previousLength = length;
    cursor += length;
    count = repeat ? 2 : 1;
    repeating = repeat;
  };
  auto closeSection = [&]() {
    WriteU32(section, count | (repeating ? kRepeatFlag : 0u));
    WriteU32(section + 4, 0);
    ++header.sectionCount;
  };

  for (std::int64_t row = 0; row < height; ++row) {
    std::size_t length = CR_EncodeScanlineToScratch(state, row);
    // There is no previous scanline to compare with yet.
    if (row == 0) {
      openSection(length, false);
      continue;
    }
    bool equal = length == previousLength && std::memcmp(scratch, previous, length) == 0;
    if (equal) {
      if (repeating) {
        ++count;
      } else if (count == 1) {
        // The section header is not written until the section closes, so a section of one row can
        // still become repeating in place.
        repeating = true;
        count = 2;
      } else {
        // The previous scanline leaves this plain section and starts a repeating one.
        --count;
        // Drops the last scanline from the plain section. Its bytes are not lost when the new
        // section header overwrites them, since scratch holds an equal row.
        cursor = previous;
        closeSection();
        openSection(length, true);
      }
    } else if (repeating) {
      // A repeating section stores one scanline only, so a different row needs a new section.
      closeSection();
      openSection(length, false);
    } else {
      std::memcpy(cursor, scratch, length);
      previous = cursor;
      previousLength = length;
      cursor += length;
      ++count;
    }
  }
  if (height > 0)
    closeSection();
  std::free(scratch);

  std::size_t used = static_cast<std::size_t>(cursor - work);
  // The recorded size includes the slack, because ALPHASPRITE_CreateCopy allocates and copies
  // exactly this many bytes.
  header.byteSize = static_cast<std::int64_t>(used + kSlack);
  std::memcpy(work, &header, kHeaderSize);
  auto *mask = static_cast<unsigned char *>(std::malloc(used + kSlack));
  if (mask == nullptr) {
    std::free(work);
    return nullptr;
  }
  std::memcpy(mask, work, used);
  std::memset(mask + used, 0, kSlack);
  std::free(work);
  return reinterpret_cast<ALPHASPRITE_ *>(mask);
}

// The mask is one block that refers to its parts by lengths, not addresses, so a byte copy is
// complete and independent.
ALPHASPRITE_ *ALPHASPRITE_CreateCopy(const ALPHASPRITE_ *mask) {
  if (mask == nullptr)
    return nullptr;
  auto size = static_cast<std::size_t>(mask->byteSize);
  void *copy = std::malloc(size);
  if (copy == nullptr)
    return nullptr;
  std::memcpy(copy, mask, size);
  return static_cast<ALPHASPRITE_ *>(copy);
}

void ALPHASPRITE_Destroy(ALPHASPRITE_ *mask) {
  std::free(mask);
}

// The rows are tightly packed, 40 bytes for a width of 10, and the memory is not cleared. On
// failure both outputs stay null and zero, provided the output pointers themselves are not null.
void ALPHASPRITE_CreateBGRABitmapForCreation(void **bits, unsigned long long *rowBytes,
                                             long long width, long long height) {
  if (bits == nullptr || rowBytes == nullptr)
    return;
  *bits = nullptr;
  *rowBytes = 0;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide)
    return;
  unsigned __int128 size = static_cast<unsigned __int128>(width) * 4 * height + 4;
  if (size > std::numeric_limits<std::size_t>::max() / 2)
    return;
  *bits = std::malloc(static_cast<std::size_t>(size));
  if (*bits != nullptr)
    *rowBytes = static_cast<unsigned long long>(width) * 4;
}

void ALPHASPRITE_DestroyBGRABitmapForCreation(void *bits) {
  std::free(bits);
}
