// The runner, work folders and tool operands of the archive functions.
#include "fileplugin/operations/archives/ArchiveTools.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/LogFiles.h"

#include <CoreServices/CoreServices.h>
#include <CoreServices/FolderWalk.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace {

constexpr const char *kWorkFolderPrefix = ".varnel-zip-";

ArchiveToolRunner gRunner = nullptr;

} // namespace

void replaceArchiveToolRunner(ArchiveToolRunner runner) {
  gRunner = runner;
}

int32_t runArchiveTool(uint32_t timeoutTicks, const std::vector<std::string> &arguments,
                       int workingFolder, int handed, tbx::Text &output, int32_t *exitStatus) {
  ShellCommandOptions options;
  options.timeoutTicks = timeoutTicks;
  options.workingFolderDescriptor = workingFolder;
  options.descriptorForChild = handed;
  const ArchiveToolRunner runner = gRunner ? gRunner : runProgram;
  return runner(&options, arguments, nullptr, output, tbx::kEncodingUTF8, exitStatus);
}

std::string handedPath(const std::string &entry) {
  return TBXPathThroughDescriptor(kChildDescriptor, entry);
}

int32_t openArchive(const std::string &path, UniqueDescriptor &archive) {
  archive.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!archive.valid())
    return errnoToOSErr();
  struct stat status {};
  if (fstat(archive.get(), &status) != 0)
    return errnoToOSErr();
  return S_ISREG(status.st_mode) ? 0 : kNotAFileError;
}

int32_t makeWorkFolder(int parent, TBXWorkFolder &folder) {
  if (int failure = folder.make(parent, kWorkFolderPrefix); failure != 0) {
    std::string reason;
    if (failure == ENOSYS && TBXDescriptorPathsWork(&reason) != 0)
      writeSyslog(reason.c_str());
    errno = failure;
    return errnoToOSErr();
  }
  return 0;
}

int32_t makeFolderInWorkFolder(const TBXWorkFolder &work, const char *name,
                               UniqueDescriptor &folder) {
  // Nobody else may change the work folder: the name leads to the folder just made.
  if (mkdirat(work.descriptor(), name, 0700) != 0)
    return errnoToOSErr();
  folder.reset(TBXOpenFolderAt(work.descriptor(), name));
  return folder.valid() ? 0 : errnoToOSErr();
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
