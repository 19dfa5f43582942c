// Blending, copying and summing run-length coverage masks into 32-bit bitmaps.
#include "views/graphics/AlphaSprite.h"
#include "views/graphics/AlphaSpriteFormat.h"
#include "views/graphics/BitmapOperations.h"

#include <array>
#include <map>
#include <mutex>
#include <vector>

using namespace alpha_sprite_format;

namespace {

using Wide = __int128;
using LookupTable = std::array<unsigned char, 256>;

// Opacity tables, built once per distinct opacity and kept for the life of the process. The maps
// are guarded because drawing may happen on more than one thread.
std::mutex gLookupTablesMutex;
// Entries of a std::map do not move when others are added, and nothing here erases them. A table's
// address therefore stays good after the lock is released.
std::map<float, LookupTable> g_alphaLUTs;
std::map<float, LookupTable> g_inverseAlphaLUTs;

// Gives the table that applies an opacity to a stored partial byte. At opacity 0.5 the normal
// table turns 127 into 63. The inverse table goes through the coverage: 127 stands for coverage
// 128, halved to 64, and stored back as 191.
const LookupTable *FindOrBuildLookupTable(float opacity, bool inverse) {
  // Held through the search, the building and the insertion, so two threads cannot change a map at
  // once or build the same entry twice.
  std::lock_guard<std::mutex> lock(gLookupTablesMutex);
  std::map<float, LookupTable> &tables = inverse ? g_inverseAlphaLUTs : g_alphaLUTs;
  auto found = tables.find(opacity);
  if (found != tables.end())
    return &found->second;
  LookupTable table;
  for (int value = 0; value < 256; ++value) {
    table[value] = inverse ? static_cast<unsigned char>(
                                 255 - static_cast<int>(static_cast<float>(255 - value) * opacity))
                           : static_cast<unsigned char>(static_cast<float>(value) * opacity);
  }
  return &tables.emplace(opacity, table).first->second;
}

// The span renderer's state for one call.
struct CR_RENDER_STATE_ {
  // The colour as 0x00RRGGBB, which lies in memory as blue, green, red, zero on a little-endian
  // machine.
  std::uint32_t colourWord = 0;
  // The colour with the opacity byte as alpha, for solid pixels that are copied in rather than
  // blended.
  std::uint32_t copyWord = 0;
  std::uint32_t solidWord = 0;
  // Entry b is the colour's share of a blend whose destination weight is b: each channel times
  // (255 - b)/256, with the alpha set to 255.
  std::uint32_t colourTable[256] = {};
  unsigned opacityByte = 255;
  // Null at full opacity, when partial bytes are used as stored. Otherwise it points into one of
  // the shared maps and is not owned.
  const LookupTable *lookup = nullptr;

  unsigned Map(unsigned char partial) const { return lookup ? (*lookup)[partial] : partial; }
};

// Prepares the state for one call. The inverseTables flag must agree with how the mask stores its
// partial bytes, or opacity would be applied to the wrong end of the range. Without colours, only
// the opacity byte and lookup are set.
void CR_SetLookupsForBGRA(CR_RENDER_STATE_ &state, unsigned char red, unsigned char green,
                          unsigned char blue, float opacity, bool inverseTables, bool colours) {
  float product = 256.0f * opacity;
  // An opacity of 0.5 gives 128 and uses a table. From 255/256 up it counts as full. A negative or
  // NaN value fails the test and is also treated as full, which keeps NaN from becoming a map key.
  bool partialOpacity = product >= 0.0f && product < 255.0f;
  state.opacityByte = partialOpacity ? static_cast<unsigned>(product) : 255u;
  state.lookup = partialOpacity ? FindOrBuildLookupTable(opacity, inverseTables) : nullptr;
  if (!colours)
    return;
  state.colourWord =
      static_cast<std::uint32_t>(red) << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
  state.copyWord = state.colourWord | state.opacityByte << 24;
  // The index is a destination weight, so entry 0 is nearly the whole colour and entry 255 is
  // black. A red of 200 at index 155 has factor 100: 20000 >> 8 is 78.
  for (unsigned index = 0; index < 256; ++index) {
    unsigned factor = 255 - index;
    state.colourTable[index] = 0xFF000000u | ((red * factor) >> 8) << 16 |
                               ((green * factor) >> 8) << 8 | ((blue * factor) >> 8);
  }
  state.solidWord = state.opacityByte == 255 ? (state.colourWord | 0xFF000000u)
                                             : state.colourTable[255 - state.opacityByte];
}

// Copied through memcpy, so the bitmap need not be aligned to four bytes.
inline std::uint32_t LoadPixel(const unsigned char *address) {
  std::uint32_t pixel;
  std::memcpy(&pixel, address, 4);
  return pixel;
}

inline void StorePixel(unsigned char *address, std::uint32_t pixel) {
  std::memcpy(address, &pixel, 4);
}

// d scaled by byte/256 in each colour channel, plus the colour scaled by (255 - byte)/256, opaque.
inline std::uint32_t BlendWithByte(const CR_RENDER_STATE_ &state, std::uint32_t destination,
                                   unsigned byte) {
  // Red and blue share one multiplication. Each product is at most 255 x 255, which fits in 16
  // bits, so blue cannot run into red; the mask then removes the fractions.
  std::uint32_t redBlue = ((destination & 0x00FF00FFu) * byte >> 8) & 0x00FF00FFu;
  std::uint32_t green = ((destination & 0x0000FF00u) * byte >> 8) & 0x0000FF00u;
  // No channel can carry into the next, as the two weights add up to 255. Destination 100, colour
  // 200 and byte 155 give 60 + 78 = 138. The destination's alpha was masked out above, and the
  // table supplies 255.
  return (redBlue | green) + state.colourTable[byte];
}

// Visitor that draws the colour over the bitmap. Stored partial bytes are inverse coverage, so
// after the opacity lookup they serve directly as the weight of the destination. Each call moves
// the pointer past its pixels, Clear included, to stay in step with the scanline.
struct BlendRun {
  const CR_RENDER_STATE_ &state;
  unsigned char *destination;

  void Clear(std::int64_t count) { destination += count * 4; }
  void Partial(const unsigned char *bytes, std::int64_t count) {
    for (std::int64_t index = 0; index < count; ++index, destination += 4)
      StorePixel(destination,
                 BlendWithByte(state, LoadPixel(destination), state.Map(bytes[index])));
  }
  void Solid(std::int64_t count) {
    // At full opacity the background does not show, so pixels are written without being read, with
    // the exact colour rather than one scaled by 255/256.
    if (state.opacityByte == 255) {
      std::uint32_t word = state.solidWord;
      for (std::int64_t index = 0; index < count; ++index, destination += 4)
        StorePixel(destination, word);
      return;
    }
    // A solid pixel's destination weight depends on opacity alone: opacity byte 128 leaves the
    // background a weight of 127.
    unsigned byte = 255 - state.opacityByte;
    for (std::int64_t index = 0; index < count; ++index, destination += 4)
      StorePixel(destination, BlendWithByte(state, LoadPixel(destination), byte));
  }
};

// Visitor that replaces pixels instead of mixing them. The colour bytes stay unscaled and the
// alpha becomes the coverage: an inverse byte of 127 gives alpha 128, or 64 at opacity 0.5.
struct CopyInRun {
  const CR_RENDER_STATE_ &state;
  unsigned char *destination;

  void Clear(std::int64_t count) { destination += count * 4; }
  void Partial(const unsigned char *bytes, std::int64_t count) {
    for (std::int64_t index = 0; index < count; ++index, destination += 4)
      StorePixel(destination, state.colourWord | (255u - state.Map(bytes[index])) << 24);
  }
  void Solid(std::int64_t count) {
    for (std::int64_t index = 0; index < count; ++index, destination += 4)
      StorePixel(destination, state.copyWord);
  }
};

// Visitor that adds coverage to each pixel taken as one 32-bit number. Totals above 255 carry into
// the higher bytes, so a pixel acts as a running sum and not as four colour channels. It adds
// partial bytes as mapped, without inverting them, so it expects a mask made with normal alphas.
struct SumRun {
  const CR_RENDER_STATE_ &state;
  unsigned char *destination;

  void Clear(std::int64_t count) { destination += count * 4; }
  void Partial(const unsigned char *bytes, std::int64_t count) {
    for (std::int64_t index = 0; index < count; ++index, destination += 4)
      StorePixel(destination, LoadPixel(destination) + state.Map(bytes[index]));
  }
  void Solid(std::int64_t count) {
    // Solid pixels are not stored as bytes, so they add the opacity byte itself: 255 at full
    // opacity.
    unsigned addend = state.opacityByte;
    for (std::int64_t index = 0; index < count; ++index, destination += 4)
      StorePixel(destination, LoadPixel(destination) + addend);
  }
};

// Coverage bytes, the inverse partial bytes turned back; clear pixels stay as they are (zero).
struct CoverageRun {
  // One byte per pixel, unlike the other visitors, so the pointer moves by count and not by four
  // times count.
  unsigned char *destination;

  void Clear(std::int64_t count) { destination += count; }
  void Partial(const unsigned char *bytes, std::int64_t count) {
    for (std::int64_t index = 0; index < count; ++index)
      *destination++ = static_cast<unsigned char>(255 - bytes[index]);
  }
  void Solid(std::int64_t count) {
    std::memset(destination, 255, static_cast<std::size_t>(count));
    destination += count;
  }
};

bool IsUsableDestination(const void *bits, long long width, long long height,
                         unsigned long long rowBytes) {
  // The sign test comes before the cast, as a negative width would turn into a huge unsigned
  // number. The last test makes sure that a row holds width whole pixels.
  return bits != nullptr && width > 0 && height > 0 &&
         static_cast<unsigned long long>(width) <= rowBytes / 4;
}

// The half-open range of mask columns (or rows) that land inside [0, size) and the clip span.
bool VisibleRange(Wide position, Wide origin, Wide maskSize, Wide size, Wide clipStart,
                  Wide clipLength, std::int64_t &first, std::int64_t &end) {
  // Mask column c lands at position - origin + c, and both bounds are solved for c. A mask 10 wide
  // at position -3 with origin 0, in a bitmap and clip of width 5, gives low 3 and high 8: columns
  // 3 to 7 land on 0 to 4. The 128-bit type keeps extreme positions from overflowing.
  Wide low = std::max<Wide>(std::max<Wide>(clipStart, 0) + origin - position, 0);
  Wide high =
      std::min<Wide>(std::min<Wide>(size, clipStart + clipLength) + origin - position, maskSize);
  // When nothing is visible the outputs are left unset, so callers must test the result before
  // they use them.
  if (clipLength <= 0 || low >= high)
    return false;
  // Both bounds now lie between 0 and the mask's size, so they fit in 64 bits.
  first = static_cast<std::int64_t>(low);
  end = static_cast<std::int64_t>(high);
  return true;
}

// Shared by the blend, copy-in and sum calls, which differ only in the visitor type. It works out
// the visible rows and columns once, then gives each row a new visitor placed at that row's first
// visible pixel. The bitmap must already have passed IsUsableDestination.
template <typename Run>
void ALPHASPRITE_ApplyClippedByRectUsingRunFunctions(const ALPHASPRITE_ *mask, long long x,
                                                     long long y, void *bits, long long width,
                                                     long long height, unsigned long long rowBytes,
                                                     long long clipX, long long clipY,
                                                     long long clipWidth, long long clipHeight,
                                                     bool flipped, const CR_RENDER_STATE_ &state) {
  std::int64_t firstColumn, endColumn, firstRow, endRow;
  if (!VisibleRange(x, mask->originX, mask->width, width, clipX, clipWidth, firstColumn,
                    endColumn) ||
      !VisibleRange(y, mask->originY, mask->height, height, clipY, clipHeight, firstRow, endRow))
    return;
  // Where the first visible mask pixel falls in the bitmap. Column 3 of a mask at -3 with origin 0
  // gives 0.
  long long left = static_cast<long long>(Wide{x} - mask->originX + firstColumn);
  long long top = static_cast<long long>(Wide{y} - mask->originY + firstRow);
  RowCursor cursor(mask);
  // Rows cut off at the top still have to be passed, because the mask has no index of its
  // scanlines.
  cursor.Skip(firstRow);
  // The validity test also ends the loop if the sections hold fewer rows than the mask's height.
  for (std::int64_t row = firstRow; row < endRow && cursor.IsValid(); ++row, cursor.Advance()) {
    // The row is counted from the top of the picture; the bitmap's height and the flipped flag are
    // handed over so that its place in memory can be worked out.
    Run run{state, Get32BitScanlineStart(static_cast<unsigned char *>(bits), left,
                                         top + (row - firstRow), height, rowBytes, flipped)};
    WalkScanline(cursor.Scanline(), firstColumn, endColumn - firstColumn, run);
  }
}

// Coverage of one scanline decoded per pixel: the kind (clear, partial, solid) and the byte.
enum PixelKind : unsigned char { kClear, kPartial, kSolid };

// Visitor that unpacks a scanline to one entry per pixel. The runs of two masks break at different
// columns, so they can be combined only after such unpacking. Both vectors must be as long as the
// count given to Decode, and a byte has meaning only where its kind is kPartial.
struct DecodedRow {
  std::vector<unsigned char> kinds;
  std::vector<unsigned char> bytes;
  std::size_t filled = 0;

  void Clear(std::int64_t count) { Fill(kClear, count); }
  void Solid(std::int64_t count) { Fill(kSolid, count); }
  void Partial(const unsigned char *partials, std::int64_t count) {
    for (std::int64_t index = 0; index < count; ++index) {
      kinds[filled] = kPartial;
      bytes[filled++] = partials[index];
    }
  }
  void Fill(PixelKind kind, std::int64_t count) {
    std::fill_n(kinds.begin() + static_cast<std::ptrdiff_t>(filled), count, kind);
    filled += static_cast<std::size_t>(count);
  }
  void Decode(const unsigned char *scanline, std::int64_t skip, std::int64_t count) {
    filled = 0;
    // Pixels that the runs do not reach then count as clear instead of keeping the previous row's
    // kinds.
    std::fill(kinds.begin(), kinds.end(), kClear);
    WalkScanline(scanline, skip, count, *this);
  }
};

// Draws one mask through another. The area common to the bitmap, the rectangle and both masks is
// found first; then each row of both masks is decoded and combined column by column. Both masks
// must store inverse partial bytes.
void CR_Emit_WithAlphaSpriteClipping(const ALPHASPRITE_ *mask, const ALPHASPRITE_ *clipMask,
                                     long long x, long long y, long long clipMaskX,
                                     long long clipMaskY, long long clipX, long long clipY,
                                     long long clipWidth, long long clipHeight, void *bits,
                                     long long width, long long height, unsigned long long rowBytes,
                                     bool flipped, const CR_RENDER_STATE_ &state) {
  // Destination columns and rows covered by the bitmap, the clip rectangle and both masks.
  Wide maskLeft = Wide{x} - mask->originX, maskTop = Wide{y} - mask->originY;
  Wide clipMaskLeft = Wide{clipMaskX} - clipMask->originX;
  Wide clipMaskTop = Wide{clipMaskY} - clipMask->originY;
  if (clipWidth <= 0 || clipHeight <= 0)
    return;
  // From here on coordinates are the bitmap's, not a mask's. The wide type matters for sums such
  // as clipX + clipWidth, which could overflow 64 bits.
  Wide left = std::max({Wide{0}, Wide{clipX}, maskLeft, clipMaskLeft});
  Wide right = std::min({Wide{width}, Wide{clipX} + clipWidth, maskLeft + mask->width,
                         clipMaskLeft + clipMask->width});
  Wide top = std::max({Wide{0}, Wide{clipY}, maskTop, clipMaskTop});
  Wide bottom = std::min({Wide{height}, Wide{clipY} + clipHeight, maskTop + mask->height,
                          clipMaskTop + clipMask->height});
  // Returning here also means that the column count used to size the buffers below is positive.
  if (left >= right || top >= bottom)
    return;
  auto columns = static_cast<std::int64_t>(right - left);
  // The buffers are allocated once and reused, since the number of columns is the same for each
  // row.
  DecodedRow drawn{std::vector<unsigned char>(static_cast<std::size_t>(columns)),
                   std::vector<unsigned char>(static_cast<std::size_t>(columns))};
  DecodedRow clip{std::vector<unsigned char>(static_cast<std::size_t>(columns)),
                  std::vector<unsigned char>(static_cast<std::size_t>(columns))};
  RowCursor drawnCursor(mask);
  RowCursor clipCursor(clipMask);
  // The masks may start at different heights, so each cursor skips its own number of rows to reach
  // the common top. After that they advance together.
  drawnCursor.Skip(static_cast<std::int64_t>(top - maskTop));
  clipCursor.Skip(static_cast<std::int64_t>(top - clipMaskTop));
  const unsigned opacity = state.opacityByte;
  for (Wide row = top; row < bottom && drawnCursor.IsValid() && clipCursor.IsValid();
       ++row, drawnCursor.Advance(), clipCursor.Advance()) {
    // Each mask has its own left edge, so the skips differ, yet entry 0 of both rows stands for
    // the same bitmap column.
    drawn.Decode(drawnCursor.Scanline(), static_cast<std::int64_t>(left - maskLeft), columns);
    clip.Decode(clipCursor.Scanline(), static_cast<std::int64_t>(left - clipMaskLeft), columns);
    unsigned char *pixel =
        Get32BitScanlineStart(static_cast<unsigned char *>(bits), static_cast<long long>(left),
                              static_cast<long long>(row), height, rowBytes, flipped);
    for (std::int64_t column = 0; column < columns; ++column, pixel += 4) {
      unsigned char clipKind = clip.kinds[column];
      unsigned char drawnKind = drawn.kinds[column];
      // Without coverage from both masks the pixel keeps its value.
      if (clipKind == kClear || drawnKind == kClear)
        continue;
      std::uint32_t destination = LoadPixel(pixel);
      // Full clip coverage changes nothing, so the pixel is treated as BlendRun would treat it.
      if (clipKind == kSolid) {
        if (drawnKind == kPartial)
          StorePixel(pixel, BlendWithByte(state, destination, state.Map(drawn.bytes[column])));
        else if (opacity == 255)
          StorePixel(pixel, state.solidWord);
        else
          StorePixel(pixel, BlendWithByte(state, destination, 255 - opacity));
        continue;
      }
      unsigned clipByte = clip.bytes[column];
      if (drawnKind == kSolid) {
        // At full opacity the clip's inverse byte is already the destination weight. Otherwise its
        // coverage is scaled: clip byte 127 with opacity 128 gives 128 x 128 >> 8 = 64, and so a
        // weight of 191.
        unsigned byte = opacity == 255 ? clipByte : 255 - (((255 - clipByte) * opacity) >> 8);
        StorePixel(pixel, BlendWithByte(state, destination, byte));
        continue;
      }
      // Multiplies the two coverages. Opacity enters through Map on the drawn mask alone, so that
      // it counts once. Two bytes of 127 at full opacity give 128 x 128 >> 8 = 64.
      unsigned coverage = ((255 - clipByte) * (255 - state.Map(drawn.bytes[column]))) >> 8;
      // Very faint results leave the pixel unchanged: coverages of 40 and 40 give 6 and are
      // skipped, while 45 and 40 give 7 and are blended.
      if (coverage >= 7)
        StorePixel(pixel, BlendWithByte(state, destination, 255 - coverage));
    }
  }
}

} // namespace

// Uses the inverse tables, so the mask must have been made with normalAlphas false. A null mask or
// an unusable bitmap draws nothing.
void ALPHASPRITE_BlendBGRAClippedByRect(const ALPHASPRITE_ *mask, long long x, long long y,
                                        unsigned char red, unsigned char green, unsigned char blue,
                                        void *bits, long long width, long long height,
                                        unsigned long long rowBytes, long long clipX,
                                        long long clipY, long long clipWidth, long long clipHeight,
                                        float opacity, bool flipped) {
  if (mask == nullptr || !IsUsableDestination(bits, width, height, rowBytes))
    return;
  CR_RENDER_STATE_ state;
  CR_SetLookupsForBGRA(state, red, green, blue, opacity, true, true);
  ALPHASPRITE_ApplyClippedByRectUsingRunFunctions<BlendRun>(mask, x, y, bits, width, height,
                                                            rowBytes, clipX, clipY, clipWidth,
                                                            clipHeight, flipped, state);
}

// Overwrites covered pixels, alpha included, and leaves those under clear coverage alone. It needs
// the same inverse masks as the blend.
void ALPHASPRITE_CopyInBGRAClippedByRect(const ALPHASPRITE_ *mask, long long x, long long y,
                                         unsigned char red, unsigned char green, unsigned char blue,
                                         void *bits, long long width, long long height,
                                         unsigned long long rowBytes, long long clipX,
                                         long long clipY, long long clipWidth, long long clipHeight,
                                         float opacity, bool flipped) {
  if (mask == nullptr || !IsUsableDestination(bits, width, height, rowBytes))
    return;
  CR_RENDER_STATE_ state;
  CR_SetLookupsForBGRA(state, red, green, blue, opacity, true, true);
  ALPHASPRITE_ApplyClippedByRectUsingRunFunctions<CopyInRun>(mask, x, y, bits, width, height,
                                                             rowBytes, clipX, clipY, clipWidth,
                                                             clipHeight, flipped, state);
}

// Writes coverage without colour or opacity into a plane of one byte per pixel, so a row needs
// only width bytes, not four times as many. Clear pixels are not written, so the plane should
// start zeroed.
void ALPHASPRITE_CopyInCoverage(const ALPHASPRITE_ *mask, void *bytes, long long width,
                                long long height, unsigned long long rowBytes) {
  if (mask == nullptr || bytes == nullptr || width <= 0 || height <= 0 ||
      static_cast<unsigned long long>(width) > rowBytes)
    return;
  std::int64_t firstColumn, endColumn, firstRow, endRow;
  // The mask is placed at 0 less its origin, and the clip is the plane itself.
  if (!VisibleRange(0, mask->originX, mask->width, width, 0, width, firstColumn, endColumn) ||
      !VisibleRange(0, mask->originY, mask->height, height, 0, height, firstRow, endRow))
    return;
  // Not negative, because VisibleRange starts at the origin or later; this makes the casts to an
  // unsigned offset below valid.
  const Wide left = Wide{firstColumn} - mask->originX;
  const Wide top = Wide{firstRow} - mask->originY;
  RowCursor cursor(mask);
  cursor.Skip(firstRow);
  for (std::int64_t row = firstRow; row < endRow && cursor.IsValid(); ++row, cursor.Advance()) {
    CoverageRun run{static_cast<unsigned char *>(bytes) +
                    static_cast<std::size_t>(top + (row - firstRow)) * rowBytes +
                    static_cast<std::size_t>(left)};
    WalkScanline(cursor.Scanline(), firstColumn, endColumn - firstColumn, run);
  }
}

// Opacity is a byte here and is turned into a fraction: 255 becomes 1 and needs no table, while
// 128 becomes about 0.502 and an opacity byte of 128 again. The tables are the normal ones, for
// masks whose partial bytes were not inverted, and the colours are not prepared because SumRun
// does not read them.
void ALPHASPRITE_Sum32BitClippedByRect(const ALPHASPRITE_ *mask, long long x, long long y,
                                       void *destination, long long width, long long height,
                                       unsigned long long rowBytes, long long clipX,
                                       long long clipY, long long clipWidth, long long clipHeight,
                                       unsigned char opacity, bool flipped) {
  if (mask == nullptr || !IsUsableDestination(destination, width, height, rowBytes))
    return;
  CR_RENDER_STATE_ state;
  CR_SetLookupsForBGRA(state, 0, 0, 0, static_cast<float>(opacity) / 255.0f, false, false);
  ALPHASPRITE_ApplyClippedByRectUsingRunFunctions<SumRun>(mask, x, y, destination, width, height,
                                                          rowBytes, clipX, clipY, clipWidth,
                                                          clipHeight, flipped, state);
}

// Forwards with the whole bitmap as the clip rectangle, so that only the bitmap and the two masks
// limit the drawing.
void ALPHASPRITE_BlendBGRAClippedBySprite(const ALPHASPRITE_ *mask, long long x, long long y,
                                          unsigned char red, unsigned char green,
                                          unsigned char blue, void *bits, long long width,
                                          long long height, unsigned long long rowBytes,
                                          long long clipMaskX, long long clipMaskY,
                                          const ALPHASPRITE_ *clipMask, float opacity,
                                          bool flipped) {
  ALPHASPRITE_BlendBGRAClippedBySprite(mask, clipMask, x, y, clipMaskX, clipMaskY, 0, 0, width,
                                       height, red, green, blue, bits, width, height, rowBytes,
                                       opacity, flipped);
}

// Opacity applies to the drawn mask, while the clip mask contributes only its coverage. If either
// mask is null the bitmap is left as it is.
void ALPHASPRITE_BlendBGRAClippedBySprite(
    const ALPHASPRITE_ *mask, const ALPHASPRITE_ *clipMask, long long x, long long y,
    long long clipMaskX, long long clipMaskY, long long clipX, long long clipY, long long clipWidth,
    long long clipHeight, unsigned char red, unsigned char green, unsigned char blue, void *bits,
    long long width, long long height, unsigned long long rowBytes, float opacity, bool flipped) {
  if (mask == nullptr || clipMask == nullptr || !IsUsableDestination(bits, width, height, rowBytes))
    return;
  CR_RENDER_STATE_ state;
  CR_SetLookupsForBGRA(state, red, green, blue, opacity, true, true);
  CR_Emit_WithAlphaSpriteClipping(mask, clipMask, x, y, clipMaskX, clipMaskY, clipX, clipY,
                                  clipWidth, clipHeight, bits, width, height, rowBytes, flipped,
                                  state);
}
