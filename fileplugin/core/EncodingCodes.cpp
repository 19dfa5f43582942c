// The "-Encoding=" names and the codes they stand for.
#include "fileplugin/core/EncodingCodes.h"

#include "fileplugin/core/Switches.h"

#include <cstring>
#include <string>

namespace varnel {

namespace {

struct EncodingName {
  const char *name;
  int32_t code;
};

// Tried in this order; the first name found anywhere in the switches wins.
constexpr EncodingName kEncodingNames[] = {
    {"native", 0},
    {"utf8", 1},
    {"utf-8", 1},
    {"ascii_dos", 2},
    {"ASCII_Windows", 3},
    {"ascii_mac", 4},
    {"iso_8859_15", 36},
    {"iso_8859_1", 5},
    {"shiftjis_mac", 6},
    {"shiftjis_win", 7},
    {"korean_mac", 8},
    {"korean_win", 9},
    {"korean_johab", 10},
    {"ChineseTrad_Mac", 11},
    {"ChineseTrad_Win", 12},
    {"ChineseSimp_Mac", 13},
    {"ChineseSimp_Win", 14},
    {"cyrillic_mac", 15},
    {"cyrillic_win", 16},
    {"iso_8859_5", 17},
    {"CentralEurope_Mac", 18},
    {"EasternEurope_Win", 19},
    {"iso_8859_2", 20},
    {"turkish_mac", 21},
    {"turkish_win", 22},
    {"iso_8859_3", 23},
    {"iso_8859_9", 24},
    {"baltic_win", 25},
    {"iso_8859_4", 26},
    {"arabic_mac", 27},
    {"arabic_win", 28},
    {"iso_8859_6", 29},
    {"greek_mac", 30},
    {"greek_win", 31},
    {"iso_8859_7", 32},
    {"hebrew_mac", 33},
    {"hebrew_win", 34},
    {"iso_8859_8", 35},
};

constexpr const char *kEncodingSwitch = "-Encoding=";

} // namespace

int32_t parseEncodingSwitch(const char *switches, int32_t defaultCode) {
  // A string shorter than the ten characters of the switch cannot contain it, and null also takes
  // the default.
  if (switches == nullptr || std::strlen(switches) < std::strlen(kEncodingSwitch))
    return defaultCode;
  if (!hasSwitch(switches, kEncodingSwitch))
    return defaultCode;
  // The prefix is part of each word searched for, so a bare "utf8" elsewhere in the switches
  // chooses nothing. With "-Encoding=iso_8859_15" the entry for 36 is met before the one for 5,
  // whose word is also contained in it; a new name that extends another must likewise stand above
  // it.
  for (const auto &entry : kEncodingNames) {
    const std::string word = std::string(kEncodingSwitch) + entry.name;
    if (hasSwitch(switches, word.c_str()))
      return entry.code;
  }
  return defaultCode;
}

int32_t validEncodingOrUtf8(int32_t code) {
  // The cast turns negative codes into huge ones: -101, the "read the switches" marker, becomes
  // 4294967195 and so ends as UTF-8. It therefore has to be resolved with parseEncodingSwitch
  // before it comes here.
  if (static_cast<uint32_t>(code) < 37 || code == kEncodingBytesOnly)
    return code;
  return kEncodingUtf8;
}

} // namespace varnel
