// Finding a static code's bytes and its signature on disk.
#include "CodeSignatureLocation.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>

namespace security_internal {

namespace {

// Finds the file that holds a code's bytes and the place where its signature is kept, then reads
// that signature. locateCode settles both: a regular file carries its signature in an extended
// attribute, a folder in a file inside the bundle. An empty signatureFile marks the first case,
// and readSignature chooses its reader by it. The readers keep an absent signature apart from an
// unreadable one.
std::optional<std::string> pathOf(CFURLRef url) {
  UInt8 buffer[PATH_MAX];
  if (!CFURLGetFileSystemRepresentation(url, true, buffer, sizeof buffer))
    return std::nullopt;
  return std::string(reinterpret_cast<const char *>(buffer));
}

std::optional<std::string> mainExecutableOf(CFURLRef folder) {
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, folder);
  if (bundle == nullptr)
    return std::nullopt;
  CFURLRef executable = CFBundleCopyExecutableURL(bundle);
  CFRelease(bundle);
  if (executable == nullptr)
    return std::nullopt;
  std::optional<std::string> path = pathOf(executable);
  CFRelease(executable);
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (!path || stat(path->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return path;
}

SignatureRead readAttribute(const std::string &path, std::vector<unsigned char> &bytes) {
  // The attribute can change between asking its size and reading it: ask again when it grew.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = getxattr(path.c_str(), kCodeSignatureAttributeName, nullptr, 0);
    // No such attribute, or a file system without attributes, means there is no signature; other
    // errors leave that unknown.
    if (size < 0)
      return errno == ENODATA || errno == ENOTSUP ? SignatureRead::absent
                                                  : SignatureRead::unreadable;
    bytes.resize(static_cast<size_t>(size));
    const ssize_t read =
        getxattr(path.c_str(), kCodeSignatureAttributeName, bytes.data(), bytes.size());
    if (read >= 0) {
      // The attribute may have shrunk since its size was asked; trimming keeps stray zero bytes
      // off the end.
      bytes.resize(static_cast<size_t>(read));
      return SignatureRead::found;
    }
    // ERANGE says the value outgrew the buffer, the one failure worth another round.
    if (errno != ERANGE)
      return SignatureRead::unreadable;
  }
  return SignatureRead::unreadable;
}

SignatureRead readFile(const std::string &path, std::vector<unsigned char> &bytes) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0)
    return errno == ENOENT || errno == ENOTDIR ? SignatureRead::absent : SignatureRead::unreadable;
  if (!S_ISREG(status.st_mode))
    return SignatureRead::unreadable;
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return SignatureRead::unreadable;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return file.bad() ? SignatureRead::unreadable : SignatureRead::found;
}

} // namespace

std::optional<CodeLocation> locateCode(CFURLRef url) {
  std::optional<std::string> path = pathOf(url);
  struct stat status {};
  if (!path || stat(path->c_str(), &status) != 0)
    return std::nullopt;
  if (S_ISREG(status.st_mode))
    return CodeLocation{*path, {}};
  if (!S_ISDIR(status.st_mode))
    return std::nullopt;
  std::optional<std::string> executable = mainExecutableOf(url);
  if (!executable)
    return std::nullopt;
  // Avoids a doubled slash: "/a/B.app/" becomes "/a/B.app" before the signature's path is added.
  // The size check keeps "/" itself.
  while (path->size() > 1 && path->back() == '/')
    path->pop_back();
  return CodeLocation{*executable, *path + "/Contents/_CodeSignature/CodeSignature"};
}

SignatureRead readSignature(const CodeLocation &location, std::vector<unsigned char> &bytes) {
  // Bytes from an earlier call must not survive when a reader returns early.
  bytes.clear();
  return location.signatureFile.empty() ? readAttribute(location.codePath, bytes)
                                        : readFile(location.signatureFile, bytes);
}

} // namespace security_internal
