// The runner, work folders and tool operands of the archive functions.
#include "fileplugin/operations/archives/ArchiveTools.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"

#include <CoreServices/CoreServices.h>
#include <CoreServices/FolderWalk.h>

#include <cstdlib>
#include <unistd.h>

namespace varnel {

namespace {

ArchiveToolRunner gRunner = nullptr;

std::string temporaryFolder() {
  // A relative TMPDIR would depend on the current folder: it counts as unset.
  const char *temporary = std::getenv("TMPDIR");
  return temporary && temporary[0] == '/' ? temporary : "/tmp";
}

} // namespace

void replaceArchiveToolRunner(ArchiveToolRunner runner) {
  gRunner = runner;
}

int32_t runArchiveTool(uint32_t timeoutTicks, const std::vector<std::string> &arguments,
                       const std::string &workingFolder, tbx::Text &output, int32_t *exitStatus) {
  ShellCommandOptions options;
  options.timeoutTicks = timeoutTicks;
  const ArchiveToolRunner runner = gRunner ? gRunner : runProgram;
  return runner(&options, arguments, workingFolder.c_str(), output, tbx::kEncodingUTF8, exitStatus);
}

PrivateWorkFolder::~PrivateWorkFolder() {
  if (path_.empty())
    return;
  struct stat made {};
  if (lstat(path_.c_str(), &made) == 0)
    TBXRemoveOwnTreeAt(AT_FDCWD, path_.c_str(), made);
}

int32_t PrivateWorkFolder::create(const std::string &parent) {
  std::string pattern = parent.empty() ? temporaryFolder() : parent;
  if (pattern.back() != '/')
    pattern.push_back('/');
  pattern += ".varnel-zip-XXXXXX";
  if (!mkdtemp(pattern.data()))
    return errnoToOSErr();
  path_ = pattern;
  return 0;
}

int32_t createFolderWithArchiveLink(const std::string &archivePath, PrivateWorkFolder &folder) {
  if (int32_t status = folder.create(""); status != 0)
    return status;
  const std::string link = folder.path() + "/" + kArchiveLinkName;
  if (symlink(archivePath.c_str(), link.c_str()) != 0)
    return errnoToOSErr();
  return 0;
}

std::string operandForName(const std::string &name) {
  return !name.empty() && name[0] == '-' ? "./" + name : name;
}

std::string utf8OfString(CFStringRef string) {
  if (!string)
    return {};
  const CFIndex capacity =
      CFStringGetMaximumSizeForEncoding(CFStringGetLength(string), kCFStringEncodingUTF8) + 1;
  std::string bytes(static_cast<std::size_t>(capacity), '\0');
  if (!CFStringGetCString(string, bytes.data(), capacity, kCFStringEncodingUTF8))
    return {};
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

int32_t posixPathOfRecord(const FileSpecRecord *record, std::string *path) {
  if (!record->parentOnly) {
    if (!record->posixPath)
      return kFileNotFoundError;
    *path = utf8OfString(record->posixPath);
    return 0;
  }
  UInt8 folder[2000];
  if (OSStatus error = FSRefMakePath(&record->parentRef, folder, sizeof folder); error != noErr)
    return error;
  *path = reinterpret_cast<const char *>(folder);
  if (path->empty() || path->back() != '/')
    path->push_back('/');
  *path += utf8OfString(record->leafName);
  return 0;
}

} // namespace varnel
