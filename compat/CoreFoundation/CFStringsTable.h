// Part of the Core Foundation stand-in (private): reading .strings tables (old-style
// "key" = "value"; lists, or an XML property list).
#pragma once

#include <CoreFoundation/CFBase.h>

#include <string_view>

namespace cfinternal {

// The table of a .strings file's bytes (UTF-16 with a byte-order mark, else UTF-8); null when
// the text is not a strings table.
CFDictionaryRef createStringsTable(std::string_view bytes);

} // namespace cfinternal
