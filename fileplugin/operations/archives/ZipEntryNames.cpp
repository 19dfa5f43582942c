// How the tools show an entry's name. A Unicode Path extra field (0x7075) of version 0 or 1 whose
// checksum matches the stored name replaces it, the last such field winning; when the entry's
// flags say the stored name is UTF-8, any Unicode Path field, sound or not, makes the stored name
// itself the Unicode name. A Unicode name is shown as it is where the locale is UTF-8, else with
// escapes. Any other stored name from MS-DOS (but for PKZIP 2.5, 2.6 and 4.0, which wrote Windows
// names) or OS/2 is in code page 437 and is shown in ISO 8859-1. Control characters are shown as
// "^" and a letter. An empty name, or one with a zero byte, which the tools show cut short or as
// the name of an entry before it, is refused.
#include "fileplugin/operations/archives/ZipEntryNames.h"

#include "fileplugin/core/FileAccess.h"
#include "fileplugin/operations/archives/ToolExitStatus.h"
#include "fileplugin/operations/archives/ZipFields.h"

#include "host/sdk/TbWrapper.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <memory>
#include <sys/stat.h>
#include <type_traits>
#include <zlib.h>

namespace varnel {

namespace {

constexpr uint16_t kUtf8NamesFlag = 0x0800;
constexpr uint16_t kUnicodePathField = 0x7075;
constexpr std::size_t kUnicodePathHeaderSize = 5; // version and the stored name's checksum
constexpr uint8_t kMSDOSSystem = 0;
constexpr uint8_t kOS2System = 6;
constexpr uint8_t kUnixSystem = 3;

// Code page 437's characters 0x80 to 0xFF in ISO 8859-1, box drawings as "+", "-" and the broken
// bar.
constexpr std::array<unsigned char, 128> kCodePage437ToLatin1 = {
    0xc7, 0xfc, 0xe9, 0xe2, 0xe4, 0xe0, 0xe5, 0xe7, 0xea, 0xeb, 0xe8, 0xef, 0xee, 0xec, 0xc4, 0xc5,
    0xc9, 0xe6, 0xc6, 0xf4, 0xf6, 0xf2, 0xfb, 0xf9, 0xff, 0xd6, 0xdc, 0xf8, 0xa3, 0xd8, 0xd7, 0x83,
    0xe1, 0xed, 0xf3, 0xfa, 0xf1, 0xd1, 0xaa, 0xba, 0xbf, 0xae, 0xac, 0xbd, 0xbc, 0xa1, 0xab, 0xbb,
    0xa6, 0xa6, 0xa6, 0xa6, 0xa6, 0xc1, 0xc2, 0xc0, 0xa9, 0xa6, 0xa6, 0x2b, 0x2b, 0xa2, 0xa5, 0x2b,
    0x2b, 0x2d, 0x2d, 0x2b, 0x2d, 0x2b, 0xe3, 0xc3, 0x2b, 0x2b, 0x2d, 0x2d, 0xa6, 0x2d, 0x2b, 0xa4,
    0xf0, 0xd0, 0xca, 0xcb, 0xc8, 0x69, 0xcd, 0xce, 0xcf, 0x2b, 0x2b, 0xa6, 0x5f, 0xa6, 0xcc, 0xaf,
    0xd3, 0xdf, 0xd4, 0xd2, 0xf5, 0xd5, 0xb5, 0xfe, 0xde, 0xda, 0xdb, 0xd9, 0xfd, 0xdd, 0xaf, 0xb4,
    0xad, 0xb1, 0x3d, 0xbe, 0xb6, 0xa7, 0xf7, 0xb8, 0xb0, 0xa8, 0xb7, 0xb9, 0xb3, 0xb2, 0xa6, 0xa0,
};

// The Unicode Path fields of an extra field: whether there is any, and the name of the last one
// that speaks for this stored name (empty when none does). A field that claims more bytes than the
// extra field holds ends the walk.
struct UnicodePath {
  bool present = false;
  std::string_view name;
};

UnicodePath unicodePath(std::string_view extra, std::string_view storedName) {
  UnicodePath path;
  while (extra.size() >= 4) {
    const uint64_t id = zipField(extra.data(), 2);
    const std::size_t size = std::size_t(zipField(extra.data() + 2, 2));
    if (size > extra.size() - 4)
      break;
    const std::string_view data = extra.substr(4, size);
    extra.remove_prefix(4 + size);
    if (id != kUnicodePathField)
      continue;
    path.present = true;
    if (data.size() < kUnicodePathHeaderSize || static_cast<unsigned char>(data[0]) > 1)
      continue;
    const uint32_t checksum = uint32_t(crc32(0, reinterpret_cast<const Bytef *>(storedName.data()),
                                             static_cast<uInt>(storedName.size())));
    if (zipField(data.data() + 1, 4) != checksum)
      continue;
    if (data.size() > kUnicodePathHeaderSize)
      path.name = data.substr(kUnicodePathHeaderSize);
  }
  return path;
}

// A Unicode name shown where the locale is not UTF-8: ASCII as it is, every other character as
// "#U" and four hexadecimal digits, or "#L" and six. The sequences are read by their form alone, up
// to six bytes, overlong ones and surrogates as any other; false for bytes of no such form, for
// characters beyond what six digits show, and for a zero (overlong, as a plain one is refused
// before).
bool escapedUnicodeName(std::string_view utf8, std::string &name) {
  std::size_t at = 0;
  while (at < utf8.size()) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    const std::size_t length = lead < 0x80             ? 1
                               : (lead & 0xe0) == 0xc0 ? 2
                               : (lead & 0xf0) == 0xe0 ? 3
                               : (lead & 0xf8) == 0xf0 ? 4
                               : (lead & 0xfc) == 0xf8 ? 5
                               : (lead & 0xfe) == 0xfc ? 6
                                                       : 0;
    if (length == 0 || utf8.size() - at < length)
      return false;
    uint32_t character = length == 1 ? lead : lead & (0x7fu >> length);
    for (std::size_t index = 1; index < length; ++index) {
      const unsigned char next = static_cast<unsigned char>(utf8[at + index]);
      if ((next & 0xc0) != 0x80)
        return false;
      character = character << 6 | (next & 0x3f);
    }
    at += length;
    if (character > 0xffffff || character == 0)
      return false;
    if (character < 0x80) {
      name.push_back(char(character));
      continue;
    }
    char escape[10];
    std::snprintf(escape, sizeof escape, character <= 0xffff ? "#U%04x" : "#L%06x", character);
    name += escape;
  }
  return true;
}

bool inCodePage437(const ZipDirectoryEntry &entry) {
  if (entry.hostSystem == kOS2System)
    return true;
  return entry.hostSystem == kMSDOSSystem && entry.hostVersion != 25 && entry.hostVersion != 26 &&
         entry.hostVersion != 40;
}

struct LocaleRelease {
  void operator()(locale_t locale) const { freelocale(locale); }
};

} // namespace

bool localeCharactersAreUtf8() {
  // The locale the environment names, as a tool that sets its own from it gets it; one that
  // cannot be loaded leaves the tool in the C locale.
  const std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleRelease> locale(
      newlocale(LC_CTYPE_MASK, "", locale_t(nullptr)));
  return locale && std::strcmp(nl_langinfo_l(CODESET, locale.get()), "UTF-8") == 0;
}

bool listedEntryName(const ZipDirectoryEntry &entry, bool utf8Locale, std::string &name) {
  name.clear();
  const std::string_view stored = entry.name;
  if (stored.empty() || stored.size() > kLongestListedName ||
      stored.find('\0') != std::string_view::npos)
    return false;
  const UnicodePath path = unicodePath(entry.extra, stored);
  const std::string_view unicode =
      entry.flags & kUtf8NamesFlag ? (path.present ? stored : std::string_view()) : path.name;
  std::string shown;
  if (!unicode.empty()) {
    if (unicode.find('\0') != std::string_view::npos)
      return false;
    if (utf8Locale)
      shown = unicode;
    else if (!escapedUnicodeName(unicode, shown))
      return false;
    if (shown.size() > kLongestListedName)
      return false;
  } else if (inCodePage437(entry)) {
    for (const char byte : stored) {
      const unsigned char code = static_cast<unsigned char>(byte);
      shown.push_back(code < 0x80 ? byte : char(kCodePage437ToLatin1[code - 0x80]));
    }
  } else {
    shown = stored;
  }
  name.reserve(shown.size());
  for (const char byte : shown) {
    const unsigned char code = static_cast<unsigned char>(byte);
    if (code < 0x20) {
      name.push_back('^');
      name.push_back(char(code + 0x40));
    } else {
      name.push_back(byte);
    }
  }
  return true;
}

int32_t listArchiveEntryNames(const std::string &path, bool utf8Locale,
                              const ListedEntryVisitor &visit) {
  UniqueDescriptor archive(-1);
  ZipEndRecords records;
  uint64_t size = 0;
  if (int32_t status = openZipArchive(path, true, kUnzipArchiveError, archive, &records, &size);
      status != 0)
    return status;
  if (records.entries == 0)
    return kUnzipArchiveError;
  std::string name;
  std::u16string units;
  tbx::TextUniquePtr decoded;
  return walkZipCentralDirectory(
      archive.get(), records, [&](const ZipDirectoryEntry &entry) -> int32_t {
        if (!listedEntryName(entry, utf8Locale, name))
          return kUnzipArchiveError;
        decoded->AssignWithLength(name.data(), static_cast<uint32_t>(name.size()),
                                  tbx::kEncodingUTF8);
        units.resize(decoded->GetSize());
        decoded->GetUnicode(units.data(), 0, static_cast<uint32_t>(units.size()));
        visit({units, name,
               entry.hostSystem == kUnixSystem &&
                   ((entry.externalAttributes >> 16) & S_IFMT) == S_IFLNK});
        return 0;
      });
}

} // namespace varnel
