// Private folders in shared folders: the predictable name when it is ours, else a fresh folder
// recorded, under a lock, in a place of the user's own.
#include <Foundation/UserPrivateFolder.h>

#include <CoreFoundation/CFFolderSharing.h>
#include <CoreServices/PrivateFolderAtPath.h>
#include <Foundation/NSPathUtilities.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

constexpr const char *kRecordFolderName = "tbx-private-folders";
// A recorded path longer than this is no path this code wrote.
constexpr size_t kMaximumRecordLength = 4096;

std::string utf8Of(CFStringRef string) {
  if (!string)
    return {};
  char buffer[4096];
  return CFStringGetCString(string, buffer, sizeof buffer, kCFStringEncodingUTF8) ? buffer : "";
}

// Makes the folder with mode 0700 unless it exists, and checks that it is private.
bool makePrivateFolder(const std::string &path, std::string &error) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  return TBXIsUserPrivateFolder(path, error);
}

// The folder that keeps the records: in $XDG_RUNTIME_DIR when that is ours and private, else in
// the caches folder.
std::optional<std::string> recordFolder(std::string &error) {
  std::string base;
  if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    std::string ignored;
    if (TBXIsUserPrivateFolder(runtime, ignored))
      base = runtime;
  }
  if (base.empty()) {
    base = utf8Of(NSStandardDirectoryPath(NSCachesDirectory, NSUserDomainMask).get());
    std::error_code failure;
    if (base.empty() || (std::filesystem::create_directories(base, failure), failure)) {
      error = "no folder of this user's own to record a private folder in (" + base + ")";
      return std::nullopt;
    }
  }
  std::string folder = base + "/" + kRecordFolderName;
  if (!makePrivateFolder(folder, error))
    return std::nullopt;
  return folder;
}

// The record's file name: the shared folder and the name, with "/" and "%" escaped.
std::string recordName(const std::string &sharedFolder, const std::string &name) {
  std::string escaped;
  for (char character : sharedFolder + "/" + name) {
    if (character == '/')
      escaped += "%2F";
    else if (character == '%')
      escaped += "%25";
    else
      escaped += character;
  }
  return escaped;
}

// The folder the record names, when it is still one of ours made for this name.
std::optional<std::string> recordedFolder(int record, const std::string &prefix) {
  char buffer[kMaximumRecordLength];
  const ssize_t length = pread(record, buffer, sizeof buffer, 0);
  if (length <= 0 || static_cast<size_t>(length) == sizeof buffer)
    return std::nullopt;
  std::string path(buffer, static_cast<size_t>(length));
  std::string ignored;
  if (path.rfind(prefix, 0) != 0 || !TBXIsUserPrivateFolder(path, ignored))
    return std::nullopt;
  return path;
}

// The fallback: the recorded fresh folder, or a new one recorded in its place. The record's lock
// makes every process of the user agree on one folder.
std::optional<std::string> freshFolder(const std::string &sharedFolder, const std::string &name,
                                       std::string &error) {
  std::optional<std::string> records = recordFolder(error);
  if (!records)
    return std::nullopt;
  const std::string recordPath = *records + "/" + recordName(sharedFolder, name);
  const int record = open(recordPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (record < 0) {
    error = "cannot open " + recordPath + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat status {};
  std::optional<std::string> folder;
  if (fstat(record, &status) != 0 || !S_ISREG(status.st_mode)) {
    error = recordPath + " is not a regular file";
  } else if (flock(record, LOCK_EX) != 0) {
    error = "cannot lock " + recordPath + ": " + std::strerror(errno);
  } else {
    const std::string prefix = sharedFolder + "/" + name + "-";
    folder = recordedFolder(record, prefix);
    if (!folder) {
      std::string pattern = prefix + "XXXXXX";
      if (!mkdtemp(pattern.data())) {
        error = "cannot create a private folder in " + sharedFolder + ": " + std::strerror(errno);
      } else if (ftruncate(record, 0) != 0 || pwrite(record, pattern.data(), pattern.size(), 0) !=
                                                  static_cast<ssize_t>(pattern.size())) {
        error = "cannot record " + pattern + " in " + recordPath + ": " + std::strerror(errno);
        rmdir(pattern.c_str());
      } else {
        folder = pattern;
      }
    }
  }
  close(record);
  return folder;
}

} // namespace

bool TBXIsUserPrivateFolder(const std::string &path, std::string &error) {
  const int folder = TBXOpenPrivateFolderAtPath(path, 0700, false);
  if (folder >= 0) {
    close(folder);
    return true;
  }
  struct stat status {};
  if (errno == ENOTDIR || errno == ELOOP)
    error = path + " is not a folder";
  else if (errno != EPERM || lstat(path.c_str(), &status) != 0)
    error = "cannot examine " + path + ": " + std::strerror(errno);
  else if (status.st_uid != geteuid())
    error = path + " belongs to another user";
  else
    error = path + " is open to other users";
  return false;
}

bool TBXOthersCannotRenameIn(const std::string &path, std::string &error) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    error = "cannot examine " + path + ": " + std::strerror(errno);
    return false;
  }
  if (CFFileOthersCannotRenameIn(status))
    return true;
  error = path + " may be changed by other users and has no sticky bit";
  return false;
}

std::optional<std::string> TBXUserPrivateFolder(const std::string &sharedFolder,
                                                const std::string &name, std::string &error) {
  std::string base = sharedFolder;
  while (base.size() > 1 && base.back() == '/')
    base.pop_back();
  // Whatever is made there is reached by its path afterwards.
  if (!TBXOthersCannotRenameIn(base, error))
    return std::nullopt;
  const std::string predictable = base + "/" + name;
  std::string taken;
  if (makePrivateFolder(predictable, taken))
    return predictable;
  std::optional<std::string> folder = freshFolder(base, name, error);
  if (!folder)
    error = taken + ", and " + error;
  return folder;
}
