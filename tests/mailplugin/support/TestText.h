// Short ways to write ucstring literals and read them back in test expectations.
#pragma once

#include <string>

#include "mailplugin/text/ucstring.h"

inline ucstring u(const std::string &text) {
  return ucstringFromUTF8String(text, false);
}
inline std::string utf8(const ucstring &text) {
  return ucstringToUTF8String(text);
}
