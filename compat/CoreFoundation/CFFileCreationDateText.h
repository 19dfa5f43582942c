// Part of the Core Foundation stand-in, a Linux extension: the text in which a creation date set
// by a program is kept, in its extended attribute or, on a disk without extended attributes, in
// the item's companion file.
#pragma once

#include <CoreFoundation/CFDate.h>

#include <cstddef>
#include <string>

// The text kept for a date (seconds since 1970), and the date a kept text gives (false when it
// gives none).
std::string CFFileCreationDateText(CFAbsoluteTime at);
bool CFFileCreationDateFromText(const char *text, std::size_t length, CFAbsoluteTime *at);
