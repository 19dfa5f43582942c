// Running Info-ZIP's tools for the archive functions: an argument vector with a working folder
// and a time limit (the runner tests may replace), a private work folder that goes with its
// contents, and the paths and names the tools are handed.
#pragma once

#include "fileplugin/core/PathParameterRecord.h"
#include "fileplugin/core/ShellCommand.h"

#include "host/sdk/TbWrapper.h"

#include <CoreFoundation/CoreFoundation.h>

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

// Runs the tool (arguments[0], found on the search path) in the working folder within the limit,
// appending its output as UTF-8. The runner's status (-4218, -4230, ...) is returned and the
// tool's exit code stored in exitStatus.
int32_t runArchiveTool(uint32_t timeoutTicks, const std::vector<std::string> &arguments,
                       const std::string &workingFolder, tbx::Text &output, int32_t *exitStatus);

// A folder of mode 0700 with a fresh name, removed with everything in it when the object goes.
class PrivateWorkFolder {
public:
  PrivateWorkFolder() = default;
  PrivateWorkFolder(const PrivateWorkFolder &) = delete;
  PrivateWorkFolder &operator=(const PrivateWorkFolder &) = delete;
  ~PrivateWorkFolder();
  // Creates it inside the parent folder, or in the temporary folder ($TMPDIR when it is an
  // absolute path, else /tmp) when the parent is empty. 0 or the Mac OS error of the failure.
  int32_t create(const std::string &parent);
  const std::string &path() const { return path_; }

private:
  std::string path_;
};

// The plain name under which unzip and zipinfo get an archive: they read the archive operand as
// a wildcard pattern, so the archive is handed to them as a link of this name in a work folder.
inline constexpr const char *kArchiveLinkName = "archive.zip";
// Creates the work folder in the temporary folder with the link to the archive in it.
int32_t createFolderWithArchiveLink(const std::string &archivePath, PrivateWorkFolder &folder);

// A name handed to a tool as an operand: one that begins with "-" is given as "./" and the name,
// so that it is never read as an option.
std::string operandForName(const std::string &name);

// The UTF-8 bytes of a string ("" for none).
std::string utf8OfString(CFStringRef string);
// The POSIX path of the record's item: its own path when it exists, else the path of its folder,
// "/" and its leaf name.
int32_t posixPathOfRecord(const FileSpecRecord *record, std::string *path);

} // namespace varnel
