// Writes a little-endian TIFF with the tags a DNG reader needs; every offset is patched once the
// data it points at has been placed.
#include "DngFixtures.h"

#include "ScratchEnvironment.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tbx_test {
namespace {

// Builds a DNG in one string, front to back: header, first directory, optional preview directory,
// raw samples, preview. The helpers turn tag values into entries of little-endian bytes;
// appendDirectory lays the entries out and tells the caller where chosen value fields ended up.
// makeDng writes zero for offsets it cannot know yet and patches them through those positions.
// This works because bytes are only appended or overwritten in place, so a position once recorded
// stays right.
enum TiffType : uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4, kSignedRational = 10 };

// count is in values, not bytes: three shorts have count 3 and a six-byte value.
struct DirectoryEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  std::string value; // little-endian bytes
};

void append16(std::string &bytes, uint16_t value) {
  bytes.push_back(static_cast<char>(value & 0xFF));
  bytes.push_back(static_cast<char>(value >> 8));
}

void append32(std::string &bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
}

void patch32(std::string &bytes, std::size_t at, uint32_t value) {
  for (int index = 0; index < 4; ++index)
    bytes[at + index] = static_cast<char>((value >> (8 * index)) & 0xFF);
}

DirectoryEntry shorts(uint16_t tag, std::vector<uint16_t> values) {
  DirectoryEntry entry{tag, kShort, static_cast<uint32_t>(values.size()), {}};
  for (uint16_t value : values)
    append16(entry.value, value);
  return entry;
}

DirectoryEntry longs(uint16_t tag, std::vector<uint32_t> values) {
  DirectoryEntry entry{tag, kLong, static_cast<uint32_t>(values.size()), {}};
  for (uint32_t value : values)
    append32(entry.value, value);
  return entry;
}

DirectoryEntry bytes(uint16_t tag, std::string values) {
  return {tag, kByte, static_cast<uint32_t>(values.size()), values};
}

// TIFF counts the closing NUL, so the nine letters of "Testmaker" give count 10.
DirectoryEntry ascii(uint16_t tag, const std::string &text) {
  return {tag, kAscii, static_cast<uint32_t>(text.size() + 1), text + '\0'};
}

// Numerator and denominator pairs.
DirectoryEntry signedRationals(uint16_t tag, std::vector<int32_t> pairs) {
  // Two numbers make one value: the 18 passed for tag 50721 give count 9 and 72 bytes.
  DirectoryEntry entry{tag, kSignedRational, static_cast<uint32_t>(pairs.size() / 2), {}};
  for (int32_t value : pairs)
    append32(entry.value, static_cast<uint32_t>(value));
  return entry;
}

void alignToWord(std::string &file) {
  if (file.size() % 2 != 0)
    file.push_back('\0');
}

// Appends a directory; returns its offset and, for each tag asked for, where its value field is.
std::size_t appendDirectory(std::string &file, std::vector<DirectoryEntry> entries,
                            std::vector<std::pair<uint16_t, std::size_t *>> valueFields = {}) {
  // TIFF wants entries in ascending tag order, and makeDng adds 274 and 330 at the end of its
  // list.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.tag < b.tag; });
  alignToWord(file);
  const std::size_t directory = file.size();
  append16(file, static_cast<uint16_t>(entries.size()));
  std::vector<std::size_t> fields;
  for (const DirectoryEntry &entry : entries) {
    append16(file, entry.tag);
    append16(file, entry.type);
    append32(file, entry.count);
    fields.push_back(file.size());
    // The value field is four bytes wide. A shorter value sits at its start with zeros after it,
    // so a short 16 becomes 10 00 00 00 in hex; a value over four bytes leaves zeros here until
    // its offset is patched in below.
    std::string inline_ = entry.value.size() <= 4 ? entry.value : std::string();
    inline_.resize(4, '\0');
    file += inline_;
  }
  append32(file, 0); // no next directory
  for (std::size_t index = 0; index < entries.size(); ++index) {
    // fields follows the sorted order, as entries does, so one index serves both. A tag that is
    // absent leaves the caller's variable as it was.
    for (auto &[tag, field] : valueFields)
      if (tag == entries[index].tag)
        *field = fields[index];
    if (entries[index].value.size() > 4) {
      alignToWord(file);
      patch32(file, fields[index], static_cast<uint32_t>(file.size()));
      file += entries[index].value;
    }
  }
  return directory;
}

} // namespace

std::string makeDng(const DngDescription &description) {
  constexpr uint32_t kWidth = 128;
  constexpr uint32_t kHeight = 96;
  std::string samples;
  // Values run from 256 to 3255: index 0 gives 256, index 1 gives 293, index 100 gives 256 + 3700
  // % 3000 = 956.
  for (uint32_t index = 0; index < kWidth * kHeight; ++index)
    append16(samples, static_cast<uint16_t>(256 + (index * 37) % 3000));

  // The explicit length keeps the NULs inside the literal. The header names offset 8 for the first
  // directory, which is where appendDirectory puts it, since the file is then eight bytes long.
  std::string file("II*\0\x08\0\0\0", 8);
  std::size_t rawStripField = 0;
  std::size_t subDirectoryField = 0;
  std::vector<DirectoryEntry> first = {
      longs(254, {0}),
      longs(256, {kWidth}),
      longs(257, {kHeight}),
      shorts(258, {16}),
      shorts(259, {1}),
      shorts(262, {32803}), // colour filter array
      ascii(271, description.make),
      ascii(272, description.model),
      longs(273, {0}),
      shorts(277, {1}),
      longs(278, {kHeight}),
      longs(279, {static_cast<uint32_t>(samples.size())}),
      shorts(284, {1}),
      shorts(33421, {2, 2}),
      bytes(33422, std::string("\0\1\1\2", 4)), // RGGB
      bytes(50706, std::string("\1\4\0\0", 4)),
      ascii(50708, description.make + " " + description.model),
      signedRationals(50721, {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1}),
  };
  if (description.orientation != 0)
    first.push_back(shorts(274, {static_cast<uint16_t>(description.orientation)}));
  if (!description.preview.empty())
    first.push_back(longs(330, {0}));
  appendDirectory(file, first, {{273, &rawStripField}, {330, &subDirectoryField}});

  std::size_t previewStripField = 0;
  if (!description.preview.empty()) {
    const std::size_t previewDirectory = appendDirectory(
        file,
        {longs(254, {1}), longs(256, {64}), longs(257, {48}), shorts(258, {8, 8, 8}),
         shorts(259, {7}), shorts(262, {6}), longs(273, {0}), shorts(277, {3}), longs(278, {48}),
         longs(279, {static_cast<uint32_t>(description.preview.size())}), shorts(284, {1})},
        {{273, &previewStripField}});
    // Tag 330 holds a single long, so its value field is the offset itself.
    patch32(file, subDirectoryField, static_cast<uint32_t>(previewDirectory));
  }
  alignToWord(file);
  patch32(file, rawStripField, static_cast<uint32_t>(file.size()));
  file += samples;
  // The samples take 24576 bytes, an even number, so the preview starts on an even offset too.
  if (!description.preview.empty()) {
    patch32(file, previewStripField, static_cast<uint32_t>(file.size()));
    file += description.preview;
  }
  return file;
}

void writeDng(const std::filesystem::path &path, const DngDescription &description) {
  writeFile(path, makeDng(description));
}

} // namespace tbx_test
