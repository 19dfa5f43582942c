// The two ways of replacing a file's contents without losing them on a failed write: through a
// sibling file renamed over it, or in place after reserving the space.
#include "fileplugin/operations/contents/FileReplacement.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/StagingFolder.h"

#include <CoreFoundation/CFFileCreationDate.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace varnel {

namespace {

int32_t currentError() {
  const int32_t status = errnoToOSErr();
  return status != 0 ? status : kIOError;
}

// The new contents' file, staged in a staging folder on the file's file system: closed and,
// unless it took the file's place, removed on every way out. One that a kill leaves is removed by
// a later rewrite on that file system.
class SiblingFile {
public:
  explicit SiblingFile(const std::string &filePath) {
    if (status_ = folder_.open(filePath); status_ != 0)
      return;
    path_ = folder_.path() + "/" + kStagedFilePrefix + "-XXXXXX";
    descriptor_ = mkostemp(path_.data(), O_CLOEXEC);
    if (descriptor_ < 0)
      status_ = currentError();
  }
  ~SiblingFile() {
    if (descriptor_ >= 0)
      close(descriptor_);
    if (descriptor_ >= 0 && !kept_)
      unlink(path_.c_str());
  }
  SiblingFile(const SiblingFile &) = delete;
  SiblingFile &operator=(const SiblingFile &) = delete;

  // 0, or why no staged file could be made.
  int32_t status() const { return status_; }
  int descriptor() const { return descriptor_; }
  const std::string &path() const { return path_; }
  void keep() { kept_ = true; }

private:
  StagingFolder folder_;
  std::string path_;
  int descriptor_ = -1;
  int32_t status_ = 0;
  bool kept_ = false;
};

// Through the file access layer, whose tests stop a write at a chosen byte count.
int32_t writeAll(int descriptor, const uint8_t *bytes, uint32_t count, off_t offset) {
  return writeDescriptorBytes(descriptor, bytes, count, offset);
}

// Every extended attribute of the original (Finder information and resource fork among them).
// Attributes of a namespace the sibling's file system refuses to us are passed over; a user
// attribute that cannot be copied fails the replacement.
int32_t copyExtendedAttributes(int from, int to) {
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size < 0)
    return (errno == ENOTSUP) ? 0 : currentError();
  std::vector<char> names(static_cast<std::size_t>(size) + 1);
  size = flistxattr(from, names.data(), names.size());
  if (size < 0)
    return currentError();
  for (ssize_t offset = 0; offset < size;) {
    const char *name = names.data() + offset;
    offset += static_cast<ssize_t>(std::char_traits<char>::length(name)) + 1;
    const ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
    if (valueSize < 0)
      return currentError();
    std::vector<char> value(static_cast<std::size_t>(valueSize));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got < 0)
      return currentError();
    if (fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) {
      const bool userAttribute = std::string_view(name).starts_with("user.");
      if (userAttribute || (errno != EPERM && errno != ENOTSUP && errno != EACCES))
        return currentError();
    }
  }
  return 0;
}

// The file system may know the creation date only as the birth time, which a new file does not
// inherit: it is kept in the attribute the catalogue reads first.
void keepCreationDate(const std::string &original, const std::string &sibling) {
  if (getxattr(original.c_str(), kCFFileCreationDateAttributeName, nullptr, 0) >= 0)
    return; // copied with the other attributes
  CFAbsoluteTime created = 0;
  if (CFFileGetCreationDate(AT_FDCWD, original.c_str(), true, &created) == 0)
    CFFileSetCreationDate(AT_FDCWD, sibling.c_str(), true, created);
}

enum class Outcome { Replaced, Failed, NotPossible };

// Pieces of the new contents written at the end of what the sibling holds. The kernel is asked to
// start writing each few mebibytes to the disk as they come, so that the sync before the rename
// waits for little more than the last of them.
class SiblingWriter {
public:
  explicit SiblingWriter(int descriptor) : descriptor_(descriptor) {}
  int32_t write(const void *bytes, std::size_t count) {
    const auto *data = static_cast<const uint8_t *>(bytes);
    for (std::size_t done = 0; done < count;) {
      const auto piece = static_cast<uint32_t>(std::min<std::size_t>(count - done, UINT32_MAX));
      if (int32_t error = writeAll(descriptor_, data + done, piece, offset_); error != 0)
        return error;
      done += piece;
      offset_ += piece;
    }
    if (offset_ - flushed_ >= kWritebackBytes) {
      sync_file_range(descriptor_, flushed_, offset_ - flushed_, SYNC_FILE_RANGE_WRITE);
      flushed_ = offset_;
    }
    return 0;
  }

private:
  static constexpr off_t kWritebackBytes = 8 << 20;
  int descriptor_;
  off_t offset_ = 0;
  off_t flushed_ = 0;
};

Outcome replaceThroughSibling(const std::string &path, const struct stat &status,
                              const BytePieceSource &source, int32_t *error) {
  // A second link would keep the old contents; a file of another owner would change hands.
  if (status.st_nlink != 1 || (geteuid() != 0 && status.st_uid != geteuid()))
    return Outcome::NotPossible;
  std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr), &std::free);
  // The new file can take the file's place only in a folder we may change.
  if (!target ||
      faccessat(AT_FDCWD, folderOfPosixPath(target.get()).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return Outcome::NotPossible;
  SiblingFile sibling(target.get());
  if (sibling.status() != 0) {
    *error = sibling.status();
    return Outcome::Failed;
  }
  UniqueDescriptor original(open(target.get(), O_RDONLY | O_CLOEXEC));
  if (!original.valid()) {
    *error = currentError();
    return Outcome::Failed;
  }
  SiblingWriter writer(sibling.descriptor());
  int32_t status32 = source(
      [&writer](const void *bytes, std::size_t count) { return writer.write(bytes, count); });
  if (status32 == 0 && fsync(sibling.descriptor()) != 0)
    status32 = currentError();
  if (status32 == 0)
    status32 = copyExtendedAttributes(original.get(), sibling.descriptor());
  original.reset(-1);
  if (status32 == 0 && geteuid() == 0 &&
      fchown(sibling.descriptor(), status.st_uid, status.st_gid) != 0)
    status32 = currentError();
  if (status32 == 0 && fchmod(sibling.descriptor(), status.st_mode & 07777) != 0)
    status32 = currentError();
  if (status32 != 0) {
    *error = status32;
    return Outcome::Failed;
  }
  keepCreationDate(target.get(), sibling.path());
  if (rename(sibling.path().c_str(), target.get()) != 0) {
    *error = currentError();
    return Outcome::Failed;
  }
  sibling.keep();
  return Outcome::Replaced;
}

// Reserves the new length before overwriting, so that a full disk or a file-size limit fails
// while the contents are still whole; the length is known once every piece is gathered.
int32_t replaceInPlace(int descriptor, const struct stat &status, const BytePieceSource &source) {
  std::string bytes;
  if (int32_t error = source([&bytes](const void *piece, std::size_t count) {
        bytes.append(static_cast<const char *>(piece), count);
        return 0;
      });
      error != 0)
    return error;
  if (bytes.size() > UINT32_MAX)
    return kOutOfMemoryError;
  const auto count = static_cast<uint32_t>(bytes.size());
  if (static_cast<off_t>(count) > status.st_size) {
    const int result = posix_fallocate(descriptor, 0, count);
    if (result != 0) {
      // The reservation may have grown the file before it failed.
      const int restored = ftruncate(descriptor, status.st_size);
      static_cast<void>(restored);
      errno = result;
      return currentError();
    }
  }
  if (int32_t error =
          writeAll(descriptor, reinterpret_cast<const uint8_t *>(bytes.data()), count, 0);
      error != 0)
    return error;
  if (ftruncate(descriptor, count) != 0 || fsync(descriptor) != 0)
    return currentError();
  return 0;
}

} // namespace

int32_t replaceFileContents(const std::string &path, int descriptor,
                            const BytePieceSource &source) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0)
    return currentError();
  int32_t error = 0;
  switch (replaceThroughSibling(path, status, source, &error)) {
  case Outcome::Replaced:
    return 0;
  case Outcome::Failed:
    return error;
  case Outcome::NotPossible:
    break;
  }
  return replaceInPlace(descriptor, status, source);
}

} // namespace varnel
