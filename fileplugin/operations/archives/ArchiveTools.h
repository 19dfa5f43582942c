// Running Info-ZIP's tools for the archive functions: an argument vector run in a held folder
// within a time limit (the runner tests may replace), the archive or the work folder handed to the
// tool as a descriptor, the work folders the functions make, and the names the tools are handed.
#pragma once

#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/ShellCommand.h"

#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>
#include <CoreServices/FolderWalk.h>
#include <CoreServices/WorkFolder.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

using ArchiveToolRunner = int32_t (*)(const ShellCommandOptions *options,
                                      const std::vector<std::string> &arguments,
                                      const char *workingFolder, tbx::Text &output,
                                      int32_t outputEncoding, int32_t *exitStatus);

// Replaces the runner of every archive tool; null restores runProgram.
void replaceArchiveToolRunner(ArchiveToolRunner runner);

// Runs the tool (arguments[0], found on the search path) within the limit in the open folder
// `workingFolder` (-1: wherever the process is; the tool then writes nothing), handing it the
// open descriptor `handed` (-1: none) as the one it reaches by the path handedPath() names, and
// appends its output as UTF-8. What the tool writes to its standard error (unzip's and zipinfo's
// warnings) is passed on to the process's own once it ended, each path of `shown` (handedPath(),
// or an entry of it) named as the user knows it (TBXNamedAsShown). The runner's status (-4218,
// -4230,
// ...) is returned and the tool's exit code stored in exitStatus.
int32_t runArchiveTool(uint32_t timeoutTicks, const std::vector<std::string> &arguments,
                       int workingFolder, int handed, const TBXShownPaths &shown, tbx::Text &output,
                       int32_t *exitStatus);

// The path by which a tool reaches the descriptor it was handed, and an entry of it: the tools
// get an archive, and zip its work folder, this way, never by a name that someone could change.
// unzip and zipinfo read the archive operand as a wildcard pattern: this path holds none.
std::string handedPath(const std::string &entry = {});

// Opens the archive at the path for reading: 0, -1302 when it is no file, or the error.
int32_t openArchive(const std::string &path, UniqueDescriptor &archive);

// Makes a work folder (mode 0700, named ".varnel-zip-" and six random characters) in the open
// folder, held until it is removed: 0 or the Mac OS error.
int32_t makeWorkFolder(int parent, TBXWorkFolder &folder);
// Makes the folder `name` (mode 0700) in a work folder, and opens it: 0 or the Mac OS error.
int32_t makeFolderInWorkFolder(const TBXWorkFolder &work, const char *name,
                               UniqueDescriptor &folder);

// A name handed to a tool as an operand: one that begins with "-" is given as "./" and the name,
// so that it is never read as an option.
std::string operandForName(const std::string &name);

// The UTF-8 bytes of a string ("" for none).
std::string utf8OfString(CFStringRef string);
// The POSIX path of the record's item: its own path when it exists, else the path of its folder,
// "/" and its leaf name.
int32_t posixPathOfRecord(const FileSpecRecord *record, std::string *path);

} // namespace varnel
