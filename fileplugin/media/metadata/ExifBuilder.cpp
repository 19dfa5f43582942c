// The EXIF builder. Entries are collected per directory with their values in one value area
// (the values of "##EXIF" blocks first, then "##GPS", then "##INTEROP", as the blocks are taken in
// that order), and the block is assembled once every entry is known, each directory sorted by tag.
#include "fileplugin/media/metadata/ExifBuilder.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/NumberText.h"
#include "fileplugin/core/TextToBytes.h"
#include "fileplugin/media/metadata/ExifText.h"
#include "fileplugin/media/metadata/MetadataBlocks.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string>

namespace varnel {

namespace {

// Turns metadata text into a little-endian TIFF block. writeExifSegment walks the sections in a
// fixed order and hands each block to ExifBuilder::addBlock, which looks up the tag's type and
// directory, encodes the value and files an entry. Offsets are unknown until all entries are in,
// so entries hold positions in a shared value area, and assemble turns these into offsets using
// the section starts marked between the walks. A tag without a type is skipped; an error ends the
// build and leaves the block empty.
enum ExifType : uint16_t {
  kTypeByte = 1,
  kTypeAscii = 2,
  kTypeShort = 3,
  kTypeLong = 4,
  kTypeRational = 5,
  kTypeSignedByte = 6,
  kTypeUndefined = 7,
  kTypeSignedShort = 8,
  kTypeSignedLong = 9,
  kTypeSignedRational = 10,
};

constexpr uint16_t kTagExifPointer = 34665;
constexpr uint16_t kTagGpsPointer = 34853;
constexpr uint16_t kTagInteropPointer = 40965;
constexpr uint16_t kTagMakerNote = 37500;
constexpr uint16_t kGpsVersion = 0;
constexpr uint16_t kGpsAltitudeReference = 5;
constexpr std::size_t kLargestDirectory = 398;
// The room for a block is twice the size of the text plus the fixed extra: a size of 100 gives 2 *
// 100 + 2007 = 2207 bytes. store and assemble fail with kOutOfMemoryError when that is not enough.
constexpr uint32_t kRoomPerCharacter = 2;
constexpr uint32_t kExtraRoom = 2007;

// This has to stay an aggregate. An initializer_list only refers to its array, which lives as long
// as kTagTable because the list is initialized directly in the table's braces; passing it through
// a constructor would leave tags dangling.
struct TagGroup {
  ExifDirectory directory;
  uint16_t type;
  std::initializer_list<uint16_t> tags;
};

const TagGroup kTagTable[] = {
    {ExifDirectory::Ifd0, kTypeByte, {40091, 40092, 40093, 40094, 40095}},
    {ExifDirectory::Ifd0, kTypeAscii, {11, 269, 270, 271, 272, 285, 305, 306, 315, 316, 33432}},
    {ExifDirectory::Ifd0, kTypeShort, {274, 296, 531}},
    {ExifDirectory::Ifd0, kTypeRational, {282, 283, 318, 319}},
    {ExifDirectory::Exif,
     kTypeAscii,
     {34852, 36867, 36868, 36880, 36881, 36882, 37520, 37521, 37522, 40964, 42016, 42032, 42033,
      42035, 42036, 42037}},
    {ExifDirectory::Exif, kTypeShort, {34850, 34855, 34864, 37383, 37384, 37385, 40961,
                                       41488, 41492, 41495, 41985, 41986, 41987, 41989,
                                       41990, 41991, 41992, 41993, 41994, 41996}},
    {ExifDirectory::Exif, kTypeLong, {34865, 34866, 40962, 40963}},
    {ExifDirectory::Exif,
     kTypeRational,
     {33434, 33437, 37122, 37378, 37381, 37382, 37386, 37396, 37889, 37890, 37892, 41483, 41486,
      41487, 41493, 41988, 42034}},
    {ExifDirectory::Exif, kTypeSignedRational, {37377, 37379, 37380, 37888, 37891, 37893}},
    {ExifDirectory::Exif,
     kTypeUndefined,
     {34856, 36864, 37121, 37510, 40960, 41484, 41728, 41729, 41730, 41995, 59932}},
    {ExifDirectory::Interop, kTypeAscii, {1}},
    {ExifDirectory::Interop, kTypeUndefined, {2}},
    {ExifDirectory::Interop, kTypeShort, {255, 4097, 4098}},
    {ExifDirectory::Interop, kTypeLong, {254}},
};

// Returns 0, which no ExifType uses, for a number outside 0 to 31, and callers read that as an
// unknown tag. Numbers in range without a case of their own, such as 1 and 29, are text.
uint16_t gpsTagType(int32_t tag) {
  switch (tag) {
  case 0:
  case 5:
    return kTypeByte;
  case 2:
  case 4:
  case 6:
  case 7:
  case 11:
  case 13:
  case 15:
  case 17:
  case 20:
  case 22:
  case 24:
  case 26:
  case 31:
    return kTypeRational;
  case 27:
  case 28:
    return kTypeUndefined;
  case 30:
    return kTypeShort;
  default:
    return tag >= 0 && tag <= 31 ? kTypeAscii : 0;
  }
}

void putLittle16(uint8_t *at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}
// putLittle16 keeps only the low 16 bits, so the whole value can be passed for the first half:
// 0x12345678 is written as 78 56 34 12.
void putLittle32(uint8_t *at, uint32_t value) {
  putLittle16(at, value);
  putLittle16(at + 2, value >> 16);
}

// One directory entry before offsets are known. Its last four bytes come from the named
// directory's offset, from areaPosition or from field, tested in that order by assemble. field
// starts as zeros, which pads values shorter than four bytes.
struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint8_t field[4] = {};
  bool inArea = false; // the value lies in the value area, at areaPosition
  uint32_t areaPosition = 0;
  bool pointer = false; // the field receives the offset of the directory the tag names
};

// A number written as the reader prints it: "n/d", a whole or decimal number, "nan", "inf".
struct Fraction {
  int64_t numerator = 0;
  int64_t denominator = 1;
};

// Reads a sign, digits, then either "/" and a denominator or "." and decimals, and ignores the
// rest. The sign counts only for a signed type: "-1/3" stays negative there and gives 1/3
// otherwise. An empty line gives 0/1, "nan" 0/0 and "inf" 1/0.
Fraction fractionOf(const std::string &line, bool isSigned) {
  Fraction fraction;
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
    ++at;
  bool negative = false;
  if (at < line.size() && (line[at] == '-' || line[at] == '+'))
    negative = line[at++] == '-';
  const std::string rest = line.substr(at);
  if (rest.rfind("nan", 0) == 0)
    return {0, 0};
  if (rest.rfind("inf", 0) == 0)
    return {negative && isSigned ? -1 : 1, 0};
  uint64_t whole = 0;
  // The loop stops once the value reaches the 32-bit maximum, so the 64-bit product cannot
  // overflow; the excess is clamped below.
  while (at < line.size() && line[at] >= '0' && line[at] <= '9' && whole < UINT32_MAX)
    whole = whole * 10 + static_cast<uint64_t>(line[at++] - '0');
  uint64_t numerator = whole;
  uint64_t denominator = 1;
  if (at < line.size() && line[at] == '/') {
    ++at;
    denominator = 0;
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' && denominator < UINT32_MAX)
      denominator = denominator * 10 + static_cast<uint64_t>(line[at++] - '0');
  } else if (at < line.size() && line[at] == '.') {
    // The exact fraction of the digits, as long as it fits 32 bits.
    ++at;
    // "2.8" becomes 28/10 and is then reduced to 14/5. "0.3333333333" stops after nine decimals at
    // 333333333/1000000000, because one more factor of ten would take the denominator past 32
    // bits.
    while (at < line.size() && line[at] >= '0' && line[at] <= '9' &&
           numerator * 10 + 9 <= UINT32_MAX && denominator * 10 <= UINT32_MAX) {
      numerator = numerator * 10 + static_cast<uint64_t>(line[at++] - '0');
      denominator *= 10;
    }
    // For a zero numerator the divisor is the denominator itself, so "0.00" becomes 0/1.
    const uint64_t divisor = std::gcd(numerator, denominator);
    if (divisor > 1) {
      numerator /= divisor;
      denominator /= divisor;
    }
  }
  // The clamp comes before the sign is applied, so a signed result fits 32 bits in either
  // direction.
  numerator = std::min<uint64_t>(numerator, isSigned ? INT32_MAX : UINT32_MAX);
  denominator = std::min<uint64_t>(denominator, isSigned ? INT32_MAX : UINT32_MAX);
  fraction.numerator =
      negative && isSigned ? -static_cast<int64_t>(numerator) : static_cast<int64_t>(numerator);
  fraction.denominator = static_cast<int64_t>(denominator);
  return fraction;
}

// The lines of a rational value: split at CRs, the first line at least one character long.
std::vector<std::string> rationalLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    // On the first pass the search starts at the second character, which keeps a leading CR inside
    // the first line. "48/1", "51/1" and "30/1" parted by CRs give three lines; an empty text
    // gives one empty line, and a trailing CR adds an empty line at the end.
    const std::size_t end = text.find('\r', start + (start == 0 ? 1 : 0));
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos)
      return lines;
    start = end + 1;
  }
}

// Holds one block while it is built: four entry tables, one value area and the two positions that
// split the area by section. The calls go in this order: the EXIF blocks, startGpsValues, the GPS
// blocks, startInteropValues, the interop blocks, assemble. The request is kept by reference and
// must outlive the builder.
class ExifBuilder {
public:
  ExifBuilder(const SetMetaDataRequest &request, uint32_t room, bool withInterop)
      : request_(request), room_(room), withInterop_(withInterop) {}

  int32_t addBlock(int32_t section, int32_t tag, const tbx::Text &value, int32_t encoding) {
    ExifDirectory directory = ExifDirectory::None;
    const uint16_t type = exifTagTypeAndDirectory(request_, section, tag, &directory);
    // Skipping counts as success, so an unlisted tag does not stop the walk. Interop tags are
    // dropped when the text has no "##interop", since addEntry would then write no pointer to
    // their directory.
    if (type == 0 || (directory == ExifDirectory::Interop && !withInterop_))
      return 0;
    Entry entry;
    // The narrowing loses nothing: a tag with a type matched a 16-bit table value, the maker note
    // or a GPS number up to 31.
    entry.tag = static_cast<uint16_t>(tag);
    entry.type = type;
    if (int32_t status = fillValue(section, value, encoding, &entry); status != 0)
      return status;
    return addEntry(directory, entry);
  }

  // Lays out the header, IFD0, then directory and values in turn for EXIF, GPS and interop. The
  // builder itself is only read. Directories and padded values have even sizes, so each directory
  // starts at an even offset.
  int32_t assemble(std::vector<uint8_t> *block) const {
    const auto directorySize = [](const std::vector<Entry> &entries) {
      // Two bytes for the number of entries, twelve for each entry and four for the link to the
      // next directory. An empty directory takes no room.
      return entries.empty() ? 0u : static_cast<uint32_t>(2 + 12 * entries.size() + 4);
    };
    const uint32_t ifd0At = 8;
    // IFD0 is written even without entries.
    const uint32_t exifAt = ifd0At + static_cast<uint32_t>(2 + 12 * ifd0_.size() + 4);
    // Without an EXIF directory the values of "##EXIF" blocks start four bytes after IFD0's link.
    const uint32_t exifValuesAt = exifAt + (exif_.empty() ? 4 : directorySize(exif_));
    // With two IFD0 entries, one EXIF entry and 16 bytes of EXIF values, exifAt is 8 + 2 + 24 + 4
    // = 38, exifValuesAt is 38 + 18 = 56 and gpsAt is 56 + 16 = 72.
    const uint32_t gpsAt = exifValuesAt + gpsValuesFrom_;
    const uint32_t gpsValuesAt = gpsAt + directorySize(gps_);
    const uint32_t interopAt = gpsValuesAt + (interopValuesFrom_ - gpsValuesFrom_);
    const uint32_t interopValuesAt = interopAt + directorySize(interop_);
    const uint64_t total = uint64_t{interopValuesAt} + (area_.size() - interopValuesFrom_);
    // Tested before the caller's vector is assigned, so a block that is too large leaves it as it
    // was.
    if (total > room_)
      return kOutOfMemoryError;
    // The zero fill supplies bytes nothing below writes: the link after each directory, where 0
    // means that no other follows, and the gap after IFD0 when there is no EXIF directory.
    block->assign(static_cast<std::size_t>(total), 0);
    uint8_t *bytes = block->data();
    std::memcpy(bytes, "II", 2);
    putLittle16(bytes + 2, 42);
    putLittle32(bytes + 4, ifd0At);
    // Gives the amount to add to an area position. Interop is tested first because its positions
    // would pass the GPS test as well. With gpsValuesFrom_ 16 and gpsValuesAt 90, the value at
    // position 20 lands at 90 - 16 + 20 = 94.
    const auto areaStart = [&](uint32_t position) {
      if (position >= interopValuesFrom_)
        return interopValuesAt - interopValuesFrom_;
      if (position >= gpsValuesFrom_)
        return gpsValuesAt - gpsValuesFrom_;
      return exifValuesAt;
    };
    const auto pointerValue = [&](uint16_t tag) -> uint32_t {
      switch (tag) {
      case kTagExifPointer:
        return exifAt;
      case kTagGpsPointer:
        return gpsAt;
      default:
        return interopAt;
      }
    };
    // TIFF readers may look tags up by halving the directory: entries go in ascending order of
    // their tags, whatever order the text gave them in.
    const auto writeDirectory = [&](std::vector<Entry> entries, uint32_t at) {
      // An empty directory was given no room, so even its zero count would land on whatever shares
      // its offset.
      if (entries.empty() && at != ifd0At)
        return;
      // Sorts the lambda's own copy. Being stable, the sort keeps entries with the same tag in the
      // order they were added.
      std::stable_sort(entries.begin(), entries.end(), [](const Entry &first, const Entry &second) {
        return first.tag < second.tag;
      });
      putLittle16(bytes + at, static_cast<uint32_t>(entries.size()));
      uint8_t *next = bytes + at + 2;
      for (const Entry &entry : entries) {
        putLittle16(next, entry.tag);
        putLittle16(next + 2, entry.type);
        putLittle32(next + 4, entry.count);
        if (entry.pointer)
          putLittle32(next + 8, pointerValue(entry.tag));
        else if (entry.inArea)
          putLittle32(next + 8, areaStart(entry.areaPosition) + entry.areaPosition);
        else
          std::memcpy(next + 8, entry.field, 4);
        next += 12;
      }
    };
    writeDirectory(ifd0_, ifd0At);
    writeDirectory(exif_, exifAt);
    writeDirectory(gps_, gpsAt);
    writeDirectory(interop_, interopAt);
    // A text without values leaves the area empty, and memcpy may not be given its null data.
    if (!area_.empty()) {
      std::memcpy(bytes + exifValuesAt, area_.data(), gpsValuesFrom_);
      std::memcpy(bytes + gpsValuesAt, area_.data() + gpsValuesFrom_,
                  interopValuesFrom_ - gpsValuesFrom_);
      std::memcpy(bytes + interopValuesAt, area_.data() + interopValuesFrom_,
                  area_.size() - interopValuesFrom_);
    }
    return 0;
  }

  // The values that follow belong to the next section's area.
  void startGpsValues() {
    // Setting both starts keeps the interop start from lying before the GPS one, so the unsigned
    // differences in assemble cannot wrap.
    gpsValuesFrom_ = interopValuesFrom_ = static_cast<uint32_t>(area_.size());
  }
  void startInteropValues() { interopValuesFrom_ = static_cast<uint32_t>(area_.size()); }

private:
  int32_t fillValue(int32_t section, const tbx::Text &value, int32_t encoding, Entry *entry) {
    std::string bytes;
    switch (entry->type) {
    case kTypeByte:
      if (section != kGpsSection && entry->tag >= 40091 && entry->tag <= 40095) {
        std::unique_ptr<uint16_t[]> units(textToNewUniChars(value));
        // Each UTF-16 unit goes in low byte first, matching the "II" byte order of the block; the
        // ending zero unit is not stored.
        for (const uint16_t *unit = units.get(); unit != nullptr && *unit != 0; ++unit) {
          bytes.push_back(static_cast<char>(*unit & 0xFF));
          bytes.push_back(static_cast<char>(*unit >> 8));
        }
      } else if (section == kGpsSection && entry->tag == kGpsVersion) {
        std::string text;
        if (int32_t status = textToByteString(value, kEncodingUtf8, &text); status != 0)
          return status;
        std::size_t at = 0;
        for (int part = 0; part < 4; ++part) {
          uint32_t number = 0;
          while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            number = std::min<uint32_t>(number * 10 + static_cast<uint32_t>(text[at++] - '0'), 255);
          bytes.push_back(static_cast<char>(number));
          if (at < text.size() && text[at] == '.')
            ++at;
        }
      } else if (int32_t status = textToByteString(value, encoding, &bytes); status != 0) {
        return status;
      } else if (section == kGpsSection && entry->tag == kGpsAltitudeReference &&
                 (bytes == "0" || bytes == "1")) {
        // The reader prints the reference byte as a digit: 0 above sea level, 1 below.
        bytes[0] = static_cast<char>(bytes[0] - '0');
      }
      return store(bytes, static_cast<uint32_t>(bytes.size()), entry);
    case kTypeAscii:
      if (int32_t status = textToByteString(value, encoding, &bytes); status != 0)
        return status;
      // The ending zero belongs to the value and its count: three bytes of text make four and stay
      // in the entry, four make five and go to the value area.
      bytes.push_back('\0');
      return store(bytes, static_cast<uint32_t>(bytes.size()), entry);
    case kTypeUndefined:
      if (int32_t status = textToByteString(
              value, encoding == kEncodingUtf8 ? kEncodingNative : encoding, &bytes);
          status != 0)
        return status;
      return store(bytes, static_cast<uint32_t>(bytes.size()), entry);
    case kTypeShort:
    case kTypeSignedShort: {
      const auto number = static_cast<uint32_t>(textToLong(value));
      // Only the low 16 bits are kept, so -1 is written as 65535. The other two bytes of the field
      // stay zero.
      putLittle16(entry->field, number & 0xFFFF);
      entry->count = 1;
      return 0;
    }
    case kTypeSignedByte:
      entry->field[0] = static_cast<uint8_t>(textToLong(value));
      entry->count = 1;
      return 0;
    case kTypeLong:
      putLittle32(entry->field, textToUnsigned(value));
      entry->count = 1;
      return 0;
    case kTypeSignedLong:
      putLittle32(entry->field, static_cast<uint32_t>(textToLong(value)));
      entry->count = 1;
      return 0;
    case kTypeRational:
    case kTypeSignedRational: {
      std::string text;
      if (int32_t status = textToByteString(value, kEncodingUtf8, &text); status != 0)
        return status;
      // Each line becomes eight bytes, numerator then denominator, so even one fraction is too
      // long for the entry and goes to the value area. Three lines store 24 bytes with a count of
      // 3.
      for (const std::string &line : rationalLines(text)) {
        const Fraction fraction = fractionOf(line, entry->type == kTypeSignedRational);
        uint8_t pair[8];
        putLittle32(pair, static_cast<uint32_t>(fraction.numerator));
        putLittle32(pair + 4, static_cast<uint32_t>(fraction.denominator));
        bytes.append(reinterpret_cast<const char *>(pair), 8);
      }
      return store(bytes, static_cast<uint32_t>(bytes.size() / 8), entry);
    }
    default:
      entry->count = 0;
      return 0;
    }
  }

  // Up to 4 bytes in the entry, left-aligned; more in the value area, each value starting on a
  // word boundary as TIFF asks (an odd-sized value is followed by a zero byte).
  int32_t store(const std::string &bytes, uint32_t count, Entry *entry) {
    entry->count = count;
    if (bytes.size() <= 4) {
      std::memcpy(entry->field, bytes.data(), bytes.size());
      return 0;
    }
    // This bounds the value area alone while it grows; the directories are added to the sum only
    // in assemble, which tests the room again.
    if (uint64_t{bytes.size()} + area_.size() + 10 >= room_)
      return kOutOfMemoryError;
    entry->inArea = true;
    entry->areaPosition = static_cast<uint32_t>(area_.size());
    area_.insert(area_.end(), bytes.begin(), bytes.end());
    if (area_.size() % 2 != 0)
      area_.push_back(0);
    return 0;
  }

  int32_t append(std::vector<Entry> &table, const Entry &entry) {
    // Pointer entries count towards the limit too. A full directory ends the whole build, not just
    // this entry.
    if (table.size() >= kLargestDirectory)
      return kOutOfMemoryError;
    table.push_back(entry);
    return 0;
  }

  int32_t addPointer(std::vector<Entry> &table, uint16_t tag) {
    Entry pointer;
    pointer.tag = tag;
    pointer.type = kTypeLong;
    pointer.count = 1;
    pointer.pointer = true;
    return append(table, pointer);
  }

  int32_t addEntry(ExifDirectory directory, const Entry &entry) {
    // Interop entries need this pointer as well, because their directory is reached from IFD0 by
    // way of the EXIF one. The flag keeps the pointer from being added twice.
    if ((directory == ExifDirectory::Exif || directory == ExifDirectory::Interop) &&
        !exifPointerAdded_) {
      exifPointerAdded_ = true;
      if (int32_t status = addPointer(ifd0_, kTagExifPointer); status != 0)
        return status;
    }
    if (directory == ExifDirectory::Gps && !gpsPointerAdded_) {
      gpsPointerAdded_ = true;
      if (int32_t status = addPointer(ifd0_, kTagGpsPointer); status != 0)
        return status;
    }
    // The pointer goes into exif_, so a text with interop entries alone still gets an EXIF
    // directory that leads to them.
    if (withInterop_ && !interopPointerAdded_ &&
        ((directory == ExifDirectory::Exif && entry.tag >= kTagInteropPointer) ||
         directory == ExifDirectory::Interop)) {
      interopPointerAdded_ = true;
      if (int32_t status = addPointer(exif_, kTagInteropPointer); status != 0)
        return status;
    }
    switch (directory) {
    case ExifDirectory::Ifd0:
      return append(ifd0_, entry);
    case ExifDirectory::Exif:
      return append(exif_, entry);
    case ExifDirectory::Gps:
      return append(gps_, entry);
    case ExifDirectory::Interop:
      return append(interop_, entry);
    case ExifDirectory::None:
      return 0;
    }
    return 0;
  }

  const SetMetaDataRequest &request_;
  uint32_t room_;
  bool withInterop_;
  std::vector<Entry> ifd0_, exif_, gps_, interop_;
  std::vector<uint8_t> area_;
  uint32_t gpsValuesFrom_ = 0;
  uint32_t interopValuesFrom_ = 0;
  bool exifPointerAdded_ = false;
  bool gpsPointerAdded_ = false;
  bool interopPointerAdded_ = false;
};

// The word has to be given in lower case, since only the text is folded, and only its ASCII
// letters. A match counts anywhere, even inside a value, and a text that cannot be converted
// counts as not containing the word.
bool containsWithoutCase(const tbx::Text &text, const char *word) {
  std::string bytes;
  if (textToByteString(text, kEncodingUtf8, &bytes) != 0)
    return false;
  std::transform(bytes.begin(), bytes.end(), bytes.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return bytes.find(word) != std::string::npos;
}

} // namespace

// The section only separates GPS, which has its own numbering, from the rest: tag 1 is a GPS entry
// under "##GPS" and an interop entry under either other section.
uint16_t exifTagTypeAndDirectory(const SetMetaDataRequest &request, int32_t section, int32_t tag,
                                 ExifDirectory *directory) {
  *directory = ExifDirectory::None;
  if (section == kGpsSection) {
    const uint16_t type = gpsTagType(tag);
    if (type != 0)
      *directory = ExifDirectory::Gps;
    return type;
  }
  // The maker note is missing from kTagTable, so with dropMakerNote set it falls through to 0 and
  // is skipped like an unknown tag.
  if (tag == kTagMakerNote && !request.dropMakerNote) {
    *directory = ExifDirectory::Exif;
    return kTypeUndefined;
  }
  for (const TagGroup &group : kTagTable)
    if (std::find(group.tags.begin(), group.tags.end(), tag) != group.tags.end()) {
      *directory = group.directory;
      return group.type;
    }
  return 0;
}

int32_t writeExifSegment(const SetMetaDataRequest &request, const tbx::Text &metadata,
                         int32_t encoding, std::vector<uint8_t> *block) {
  block->clear();
  // An empty text gives an empty block without a header. A text whose tags are all unknown still
  // gives 18 bytes: 8 of header, 6 of empty IFD0 and the gap of 4.
  if (metadata.GetSize() == 0)
    return 0;
  const uint64_t room = uint64_t{metadata.GetSize()} * kRoomPerCharacter + kExtraRoom;
  const bool withInterop = containsWithoutCase(metadata, "##interop");
  ExifBuilder builder(request, static_cast<uint32_t>(std::min<uint64_t>(room, UINT32_MAX)),
                      withInterop);
  tbx::TextUniquePtr text;
  text->AppendText(metadata);
  struct SectionWalk {
    const char *name;
    int32_t section;
  };
  // The order must match the way the builder splits its value area, where a value belongs to the
  // section whose start was marked last.
  for (const SectionWalk &walk :
       {SectionWalk{"##EXIF", kExifSection}, SectionWalk{"##GPS", kGpsSection},
        SectionWalk{"##INTEROP", kInteropSection}}) {
    if (walk.section == kGpsSection)
      builder.startGpsValues();
    if (walk.section == kInteropSection) {
      // Marked before the break, so the GPS part of the value area is closed off whether or not
      // interop blocks follow.
      builder.startInteropValues();
      if (!withInterop)
        break;
    }
    int32_t number = 0;
    tbx::TextUniquePtr value;
    uint32_t length = 0;
    while (parseMetadataBlocks(*text, walk.name, &number, *value, &length))
      if (int32_t status = builder.addBlock(walk.section, number, *value, encoding); status != 0)
        return status;
  }
  return builder.assemble(block);
}

} // namespace varnel
