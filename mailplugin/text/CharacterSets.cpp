// The character-set table: canonical names, accepted aliases, and the sniffing of Unicode text.
#include "mailplugin/text/CharacterSets.h"

#include <initializer_list>

#include "mailplugin/text/StringHelpers.h"

namespace {

// Maps character-set names to codes and back through one table, and judges from the leading bytes
// whether data is Unicode. A name is normalised to a key and compared row by row with the forms of
// the canonical name and then with the further names. The way back gives the canonical name only,
// so an alias does not survive a round trip. The byte check does not use the table, just the same
// codes.
struct CharSetEntry {
  StringCharSet code;
  const char *canonicalName;
  // Names accepted besides the canonical one and its hyphen forms (already in key form).
  std::initializer_list<const char *> furtherNames;
};

// In table order: the first equal name wins. Some aliases pair differently from the IANA
// registry ("LATIN5" is ISO-8859-5, "SHIFTJIS" is ISO-2022-JP); users' settings rely on them.
const CharSetEntry charSetTable[] = {
    {charSetUCS2, "UCS-2", {}},
    {charSetUTF8, "UTF-8", {}},
    {charSetISO8859_1, "ISO-8859-1", {"LATIN1", "US-ASCII", "USASCII"}},
    {charSetMacRoman, "MacRoman", {}},
    {charSetISO8859_2, "ISO-8859-2", {"LATIN2"}},
    {charSetMacCentEurope, "MacCentEurope", {}},
    {charSetISO2022JP, "ISO-2022-JP", {"SHIFTJIS"}},
    {charSetISO8859_3, "ISO-8859-3", {"LATIN3"}},
    {charSetISO8859_4, "ISO-8859-4", {"LATIN4"}},
    {charSetISO8859_5, "ISO-8859-5", {"LATIN5"}},
    {charSetISO8859_6, "ISO-8859-6", {"LATIN6"}},
    {charSetISO8859_9, "ISO-8859-9", {"LATIN9"}},
    {charSetISO8859_15, "ISO-8859-15", {"LATIN15"}},
    {charSetWindows1250, "Windows-1250", {"WINEASTERNEUROPE"}},
    {charSetWindows1251, "Windows-1251", {"WINCYRILLIC"}},
    {charSetWindows1252, "Windows-1252", {"WINASCII"}},
    {charSetWindows1253, "Windows-1253", {"WINGREEK"}},
    {charSetWindows1254, "Windows-1254", {"WINTURKISH"}},
    {charSetWindows1255, "Windows-1255", {"WINHEBREW"}},
    {charSetWindows1256, "Windows-1256", {"WINARABIC"}},
    {charSetWindows1257, "Windows-1257", {"WINBALTIC"}},
    {charSetBig5, "Big5", {"CHINESETRAD"}},
    {charSetGB2312, "GB2312", {"CHINESESIMP"}},
    {charSetKOI8R, "KOI8-R", {"CYRILLIC"}},
    {charSetKSC5601_1987, "KS-C-5601-1987", {"KOREAN"}},
};

// The canonical name in upper case, then with underscores for hyphens, then without hyphens.
bool matchesCanonicalForms(const std::string &key, const char *canonicalName) {
  // For "ISO-8859-1" the accepted keys are ISO-8859-1, ISO_8859_1 and ISO88591. A key mixing both
  // separators, such as ISO_8859-1, does not match.
  const std::string upper = stringUpperCase(std::string(canonicalName));
  if (key == upper)
    return true;
  // Without a hyphen the other two forms would equal the one just compared.
  if (upper.find('-') == std::string::npos)
    return false;
  return key == stringReplaceAll(upper, '-', '_') || key == stringReplaceAll(upper, "-", "");
}

} // namespace

StringCharSet stringToCharSet(const std::string &name) {
  const std::string key = stringNormalize(name);
  if (key.empty())
    return charSetNone;
  // Returning at the first match is what makes the row order count: should two rows ever share a
  // name, the later one could not be reached by it.
  for (const CharSetEntry &entry : charSetTable) {
    if (matchesCanonicalForms(key, entry.canonicalName))
      return entry.code;
    for (const char *further : entry.furtherNames) {
      if (key == further)
        return entry.code;
    }
  }
  return charSetNone;
}

std::string stringFromCharSet(StringCharSet code) {
  // This code has no row of its own, so the loop below would answer with an empty string. Turning
  // the name back gives charSetUTF8, not this code.
  if (code == charSetUTF8Alternate)
    return "UTF-8";
  for (const CharSetEntry &entry : charSetTable) {
    if (entry.code == code)
      return entry.canonicalName;
  }
  return std::string();
}

bool checkForUnicodeCharSet(const void *bytes, uint16_t count, StringCharSet *code,
                            bool *littleEndian, uint16_t *byteOrderMarkLength) {
  // These are the answers for data not recognised as Unicode. The UTF-8 mark branch also relies on
  // them and sets only the mark length.
  StringCharSet foundCode = charSetUTF8;
  bool foundLittleEndian = false;
  uint16_t foundMarkLength = 0;
  bool unicode = false;
  const unsigned char *b = static_cast<const unsigned char *>(bytes);
  // Two bytes are the shortest mark, so null or shorter input is reported as not Unicode.
  if (b != nullptr && count >= 2) {
    if (b[0] == 0xFF && b[1] == 0xFE) {
      foundCode = charSetUCS2;
      foundLittleEndian = true;
      foundMarkLength = 2;
      unicode = true;
    } else if (b[0] == 0xFE && b[1] == 0xFF) {
      foundCode = charSetUCS2;
      foundMarkLength = 2;
      unicode = true;
    } else if (count >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
      foundMarkLength = 3;
      unicode = true;
    } else if (count >= 4) {
      // Without a mark, two units that each have one zero byte decide: 41 00 42 00 is "AB" in
      // little-endian order, 00 41 00 42 in big-endian order. Text starting with characters above
      // U+00FF is not recognised this way. The mark length stays 0, as there is nothing to skip.
      if (b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) {
        foundCode = charSetUCS2;
        foundLittleEndian = true;
        unicode = true;
      } else if (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0) {
        foundCode = charSetUCS2;
        unicode = true;
      }
    }
  }
  // Reached on every path, so the outputs are filled even when the answer is false.
  if (code != nullptr)
    *code = foundCode;
  if (littleEndian != nullptr)
    *littleEndian = foundLittleEndian;
  if (byteOrderMarkLength != nullptr)
    *byteOrderMarkLength = foundMarkLength;
  return unicode;
}
