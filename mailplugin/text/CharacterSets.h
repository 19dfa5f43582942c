// Character-set codes: names and aliases to codes and back, and sniffing of Unicode text.
#pragma once

#include <cstdint>
#include <string>

// The character-set code of a message, a body or a text file.
typedef int16_t StringCharSet;

enum : StringCharSet {
  charSetNone = -1,
  charSetUCS2 = 0,
  charSetUTF8 = 1,
  charSetISO8859_1 = 2,
  charSetMacRoman = 3,
  charSetISO8859_2 = 4,
  charSetMacCentEurope = 5,
  charSetISO2022JP = 6,
  charSetISO8859_3 = 7,
  charSetISO8859_4 = 8,
  charSetISO8859_5 = 9,
  charSetISO8859_6 = 10,
  charSetISO8859_9 = 11,
  charSetISO8859_15 = 12,
  charSetWindows1250 = 13,
  charSetWindows1251 = 14,
  charSetWindows1252 = 15,
  charSetWindows1253 = 16,
  charSetWindows1254 = 17,
  charSetWindows1255 = 18,
  charSetWindows1256 = 19,
  charSetWindows1257 = 20,
  charSetBig5 = 21,
  charSetGB2312 = 22,
  charSetKOI8R = 23,
  charSetKSC5601_1987 = 24,
  // A second code for UTF-8: named "UTF-8", never returned for a name.
  charSetUTF8Alternate = 101,
};

// The code for a name or alias (compared in key form), charSetNone for an unknown name.
StringCharSet stringToCharSet(const std::string &name);
// The canonical name of a code; an empty string for a code not in the table.
std::string stringFromCharSet(StringCharSet code);

// True when the leading bytes are taken to be Unicode: a byte-order mark (UCS-2 either order,
// UTF-8) or UCS-2 text without a mark. Fills the outputs that are not null; when false they are
// charSetUTF8, big-endian and mark length 0.
bool checkForUnicodeCharSet(const void *bytes, uint16_t count, StringCharSet *code,
                            bool *littleEndian, uint16_t *byteOrderMarkLength);
