// Host version, characters, exact numbers and the choice of a container's stream.
#include "fileplugin/core/HostServices.h"

#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/StandardConversions.h"

#include <cstring>
#include <memory>

namespace varnel {

namespace {

// Reads an unsigned decimal at *text as sscanf's "%u" does; false without a digit.
bool readUnsigned(const char *&text, unsigned *value) {
  // Works on a copy of the pointer, so a failed read leaves both the caller's position and the
  // value untouched.
  const char *start = text;
  while (*start == ' ' || (*start >= '\t' && *start <= '\r'))
    ++start;
  const char *end = nullptr;
  const unsigned long parsed = decimalToUnsignedLong(start, &end);
  if (end == start)
    return false;
  *value = static_cast<unsigned>(parsed);
  text = end;
  return true;
}

} // namespace

// Reads the last word of the version text: one ending in " 19.5v2" gives 19000 + 500 + 20 = 19520.
// A missing minor or revision counts as 0, and a text without a usable major gives 0.
int32_t parseHostVersion(const uint16_t *versionText) {
  if (versionText == nullptr || versionText[0] == 0)
    return 0;
  std::size_t length = 0;
  std::size_t lastBlank = 0;
  bool haveBlank = false;
  for (; versionText[length] != 0; ++length) {
    if (versionText[length] == u' ') {
      lastBlank = length;
      haveBlank = true;
    }
  }
  // A blank at the very start does not count, as a product name has to come before the version.
  if (!haveBlank || lastBlank == 0)
    return 0;
  char word[1001];
  std::size_t copied = 0;
  // The copy begins at the blank itself, which readUnsigned skips, and stops at 1000 characters to
  // leave room for the zero.
  for (std::size_t index = lastBlank; index < length && copied < 1000; ++index)
    word[copied++] = versionText[index] < 128 ? static_cast<char>(versionText[index]) : '*';
  word[copied] = '\0';
  // The form " %u.%uv%u": a blank, the major, ".", the minor, "v", the revision.
  unsigned major = 0, minor = 0, revision = 0;
  const char *next = word;
  if (readUnsigned(next, &major) && *next == '.') {
    ++next;
    if (readUnsigned(next, &minor) && *next == 'v') {
      ++next;
      readUnsigned(next, &revision);
    }
  }
  if (major == 0)
    return 0;
  return static_cast<int32_t>(major * 1000 + minor * 100 + revision * 10);
}

// The unit is preset to 0, which is the answer if the call writes nothing.
uint16_t getUniCharAt(const tbx::Text &text, uint32_t position) {
  uint16_t unit = 0;
  text.GetUnicode(&unit, position, 1);
  return unit;
}

uint32_t findLastColon(const tbx::Text &text) {
  tbx::TextUniquePtr colon;
  colon->Assign(":", 4);
  return text.FindPrev(*colon, tbx::Text::npos);
}

void int64ToFixPtCompat(int64_t value, tbx::FixPt &number) {
  // The lowest value has no positive counterpart in 64 bits, so it is built from INT64_MAX,
  // negated, and lowered by one at the end.
  const bool mostNegative = value == INT64_MIN;
  const uint64_t magnitude = mostNegative ? static_cast<uint64_t>(INT64_MAX)
                             : value < 0  ? static_cast<uint64_t>(-value)
                                          : static_cast<uint64_t>(value);
  // The constructor takes a signed 32-bit number, so bit 31 is held back and added as 2^31. For
  // 3000000000 that is 852516352 + 2147483648.
  tbx::FixPtUniquePtr low(static_cast<int32_t>(magnitude & 0x7FFFFFFF), 16);
  tbx::FixPtUniquePtr twoToThe31(0x7FFFFFFF, 16);
  twoToThe31->Increment(1);
  if (magnitude & 0x80000000u)
    low->Add(*twoToThe31, *low);
  // The magnitude is at most INT64_MAX, so its upper half fits a signed 32-bit number. 5000000000
  // splits into 1 * 2^32 + 705032704.
  tbx::FixPtUniquePtr high(static_cast<int32_t>(magnitude >> 32), 16);
  if (magnitude > 0xFFFFFFFFu) {
    tbx::FixPtUniquePtr two(2, 16);
    tbx::FixPtUniquePtr twoToThe32(0, 16);
    twoToThe31->Multiply(*two, *twoToThe32);
    high->Multiply(*twoToThe32, *high);
  }
  tbx::FixPtUniquePtr sum(0, 16);
  low->Add(*high, *sum);
  if (value < 0)
    sum->Negate();
  if (mostNegative) {
    tbx::FixPtUniquePtr one(1, 16);
    sum->Subtract(*one, *sum);
  }
  number.AssignFixPt(*sum);
}

// On success the caller owns the buffer and frees it with delete[]. An empty stream also answers
// 0, but with a null buffer, so the size has to be looked at too.
tbx::errcode copyContainerStream(const tbx::BinaryData &container, int32_t index, uint8_t **buffer,
                                 uint32_t *size) {
  *buffer = nullptr;
  *size = 0;
  const uint32_t streamSize = container.GetSize(index);
  if (streamSize == 0)
    return 0;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[streamSize]);
  const tbx::errcode status = container.GetData(index, 0, streamSize, bytes.get());
  if (status != 0)
    return status;
  *buffer = bytes.release();
  *size = streamSize;
  return 0;
}

int32_t mainStreamIndex(const tbx::BinaryData &container) {
  tbx::QuadCharUniquePtr mainType('M', 'A', 'I', 'N');
  const int32_t mainIndex = container.GetIndex(*mainType);
  if (mainIndex < 0)
    return -1;
  // Only four bytes are read below, yet a stream of exactly four is turned down as well.
  if (container.GetSize(mainIndex) < 5)
    return -1;
  uint8_t bytes[4];
  if (container.GetData(mainIndex, 0, 4, bytes) != 0)
    return -1;
  // The four bytes are a little-endian number: the fourth byte is the type's first character.
  tbx::QuadCharUniquePtr named(static_cast<char>(bytes[3]), static_cast<char>(bytes[2]),
                               static_cast<char>(bytes[1]), static_cast<char>(bytes[0]));
  // The stored bytes "GEPJ" name the type "JPEG". A name without a stream of that type gives -1,
  // and the caller falls back on ranking.
  const int32_t namedIndex = container.GetIndex(*named);
  return namedIndex < 0 ? -1 : namedIndex;
}

int32_t chooseExportStream(const tbx::BinaryData &container) {
  const int32_t named = mainStreamIndex(container);
  if (named >= 0)
    return named;
  struct Group {
    const char *types[5];
    int rank;
  };
  static const Group groups[] = {
      {{"BMPf", "EPS ", "META", "PDF ", "TIFF"}, 1},
      {{"GIFf", "JPEG", "PNGf", nullptr, nullptr}, 2},
      {{"FILE", "ZLIB", nullptr, nullptr, nullptr}, 3},
      {{"snd ", nullptr, nullptr, nullptr, nullptr}, 4},
      {{"DPI_", "FNAM", "FORK", "MAIN", "SIZE"}, 0},
  };
  // Holds one stream index for each rank, with -1 for none found.
  int32_t chosenByRank[6] = {-1, -1, -1, -1, -1, -1};
  const int32_t count = container.GetCount();
  tbx::QuadCharUniquePtr type;
  for (int32_t index = 0; index < count; ++index) {
    container.GetType(index, *type);
    const uint32_t code = type->GetMacType();
    // Types in no group keep rank 5, the last resort.
    int rank = 5;
    for (const auto &group : groups) {
      for (const char *name : group.types) {
        if (name != nullptr && code == makeFourCharCode(static_cast<unsigned char>(name[0]),
                                                        static_cast<unsigned char>(name[1]),
                                                        static_cast<unsigned char>(name[2]),
                                                        static_cast<unsigned char>(name[3])))
          rank = group.rank;
      }
    }
    // Rank 0 is never exported. Within a rank a later stream replaces an earlier one.
    if (rank > 0)
      chosenByRank[rank] = index;
  }
  // The lowest rank wins: with "JPEG" at 1, "PNGf" at 2 and "PDF " at 3 the answer is 3, and
  // without the "PDF " stream it is 2.
  for (int rank = 1; rank <= 5; ++rank) {
    if (chosenByRank[rank] >= 0)
      return chosenByRank[rank];
  }
  return -1;
}

} // namespace varnel
