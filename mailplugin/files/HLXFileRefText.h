// Texts and small checks shared by the file-reference sources.
#pragma once

#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstring.h"

// An ASCII or UTF-8 literal as a ucstring.
inline ucstring fileRefText(const char *text) {
  return ucstringFromUTF8CStr(text, false);
}

// The special first items compare upper-cased.
inline bool fileRefIsVolumesItem(const ucstring &item) {
  return stringUpperCase(item) == fileRefText("VOLUMES");
}
inline bool fileRefIsNetworkItem(const ucstring &item) {
  return stringUpperCase(item) == fileRefText("NETWORK");
}
inline bool fileRefIsHomeItem(const ucstring &item) {
  return item.size() == 1 && item[0] == '~';
}
