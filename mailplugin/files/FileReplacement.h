// Replacing a file whole through the system's one file replacement
// (CoreServices/WholeFileWriter.h): a reader, in this process or another, finds either the old file
// or the new one, never a partial one or none, and the file keeps its owner, group, mode and
// attributes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "mailplugin/text/ucstring.h"

class HLXFileRef;

// Stages a new file that only this user can read, lets write fill it by its reference (answering
// an error text, empty on success), and puts it in the target's place; a target that does not
// exist yet gets `mode` under the umask. The reference leads through the held staging folder; a
// text of write's that names the file it was given names the target instead. On a failure the
// target is left as it was, nothing is left beside it, and the answer says what failed on which
// file; but where the target keeps its identity by being written into and that
// copy fails after changing it, the answer also names where its complete new contents are kept.
ucstring replaceFileWhole(const std::string &targetPath, mode_t mode,
                          const std::function<ucstring(const HLXFileRef &newFile)> &write);

// The same with new contents already in memory: the answer names the file and the system's error
// ("cannot write PATH: writing failed: No space left on device").
ucstring replaceFileWithBytes(const std::string &targetPath, mode_t mode, const void *bytes,
                              std::size_t length);

// The path on disk that a replacement of the file the reference names replaces: the file a link
// names, by the bytes the file streams reach it with.
std::string replacedFilePath(const HLXFileRef &target);
