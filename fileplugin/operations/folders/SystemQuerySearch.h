// The two system engines of VnFile_Search: the file manager's enumeration of the folder tree and
// the metadata query scoped to the folder, each writing its hits as HFS paths, one a line.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

namespace varnel {

// The folder's record, the search name as a string, the engine's lines into the out text; the
// engine's error, or the record's.
int32_t searchWithSystemQuery(const char *switches, const tbx::Text &folderPath,
                              const tbx::Text &searchName, tbx::Text &out);
// Runs the enumeration ("-Exhaustive") or the metadata query and appends one line a hit; -50
// when the path, name or out string is missing, -108 when the path makes no URL.
int32_t runSpotlightSearch(const char *switches, CFStringRef posixPath, CFStringRef searchName,
                           CFMutableStringRef out);
// The search name as a quoted value of the query language matches: "\", "'", "*" and "?" are
// escaped with a backslash, so the name is matched literally and cannot end the value.
CFStringRef newEscapedQueryValue(CFStringRef searchName);

} // namespace varnel
