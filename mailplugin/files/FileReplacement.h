// Replacing a file whole: a complete new file is written beside it and renamed into place, so
// that a reader, in this process or another, finds either the old file or the new one, never a
// partial one or none.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "mailplugin/text/ucstring.h"

class HLXFileRef;

// Creates a new file beside the target with the given mode, lets write fill it (answering an
// error text, empty on success), and renames it over the target. On any failure the new file is
// removed, the target is left as it was, and the answer says what failed on which file.
ucstring replaceFileWhole(const std::string &targetPath, mode_t mode,
                          const std::function<ucstring(const HLXFileRef &newFile)> &write);
