// Writing a whole file beside its path and renaming it into place, refusing targets that are not
// regular files and giving the new file the mode users expect.
#include "WholeFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What kind of file stands where a regular file was expected, as a user would name it.
const char *KindOf(mode_t mode) {
  if (S_ISLNK(mode))
    return "a symbolic link";
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISCHR(mode))
    return "a character device";
  if (S_ISBLK(mode))
    return "a block device";
  if (S_ISFIFO(mode))
    return "a FIFO";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a regular file";
}

int RefusalOf(mode_t mode) {
  if (S_ISLNK(mode))
    return ELOOP;
  if (S_ISDIR(mode))
    return EISDIR;
  return EEXIST;
}

// The target as it stands: 0 with exists false when nothing is there, 0 with the status of a
// regular file, or the errno of a refusal with the reason in error.
int InspectTarget(const std::string &path, bool &exists, struct stat &status, std::string &error) {
  exists = false;
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT)
      return 0;
    const int failure = errno;
    error = "cannot write " + path + ": " + std::strerror(failure);
    return failure;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "cannot write " + path + ": it is " + KindOf(status.st_mode) +
            ", which is left as it is; name a regular file";
    return RefusalOf(status.st_mode);
  }
  exists = true;
  return 0;
}

// Opens a new file with a name of its own in the folder of path, with the mode 0666 gives under
// the umask; -1 with errno set when none can be made.
int CreateBeside(const std::string &path, std::string &temporary) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long random = 0;
    if (getrandom(&random, sizeof random, 0) != sizeof random)
      return -1;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%012llx", random & 0xffffffffffffULL);
    temporary = folder + "." + name + suffix;
    const int descriptor =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST)
      return descriptor;
  }
  errno = EEXIST;
  return -1;
}

} // namespace

int TBXWriteAllBytes(int descriptor, const void *bytes, std::size_t length) {
  const auto *next = static_cast<const unsigned char *>(bytes);
  while (length > 0) {
    const ssize_t count = ::write(descriptor, next, length);
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      return errno;
    if (count == 0)
      return EIO;
    next += count;
    length -= static_cast<std::size_t>(count);
  }
  return 0;
}

int TBXWriteWholeFile(const std::string &path, const std::function<int(int descriptor)> &write,
                      std::string &error,
                      const std::function<int(const std::string &complete)> &finish) {
  if (path.empty() || path.back() == '/') {
    error = "cannot write \"" + path + "\": it names no file";
    return EINVAL;
  }
  bool exists = false;
  struct stat before {};
  if (int refused = InspectTarget(path, exists, before, error))
    return refused;
  std::string temporary;
  const int descriptor = CreateBeside(path, temporary);
  if (descriptor < 0) {
    const int failure = errno;
    error = "cannot write " + path + ": cannot create a file beside it: " + std::strerror(failure);
    return failure;
  }
  int failure = 0;
  try {
    failure = write(descriptor);
  } catch (...) {
    close(descriptor);
    unlink(temporary.c_str());
    throw;
  }
  const char *step = "writing failed";
  if (failure == 0 && exists && fchmod(descriptor, before.st_mode & 0777) != 0) {
    failure = errno;
    step = "cannot keep its mode";
  }
  if (failure == 0 && fsync(descriptor) != 0) {
    failure = errno;
    step = "cannot flush it";
  }
  if (close(descriptor) != 0 && failure == 0) {
    failure = errno;
    step = "closing failed";
  }
  if (failure == 0 && finish) {
    failure = finish(temporary);
    step = "cannot finish it";
  }
  if (failure == 0) {
    // Looked at again right before the rename: what stands there now is what would be replaced.
    struct stat now {};
    if (int refused = InspectTarget(path, exists, now, error)) {
      unlink(temporary.c_str());
      return refused;
    }
    if (rename(temporary.c_str(), path.c_str()) == 0)
      return 0;
    failure = errno;
    step = "cannot rename the complete file into place";
  }
  unlink(temporary.c_str());
  error = "cannot write " + path + ": " + step + ": " + std::strerror(failure);
  return failure;
}
