// The certificate-authority file: the bundle's resource copied with two comment lines in front
// and CR LF line ends, written only when the copy differs.
#include "mailplugin/transport/CertificateAuthorityFile.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>

#include "mailplugin/core/PluginServices.h"
#include "mailplugin/files/FileReplacement.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/files/stringlistFiles.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"
#include "mailplugin/transport/CertificateAuthorityCopyWriter.h"

const char *const kCertificateAuthorityFileName = "curl-ca-bundle.crt";

namespace {

CFStringRef createString(const char *text) {
  return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// The resource's POSIX path in the plug-in's own bundle, or the error text of the step that
// failed.
ucstring findResource(ucstring *resourcePath) {
  auto identifier = NSRef<CFStringRef>::adopt(createString(kPluginBundleIdentifier));
  if (!identifier)
    return "Could not create Bundle ID"_uc;
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifier.get());
  if (!bundle)
    return "Could not get Bundle Ref"_uc;
  auto name = NSRef<CFStringRef>::adopt(createString(kCertificateAuthorityFileName));
  if (!name)
    return "Could not create File Name Ref"_uc;
  auto url = NSRef<CFURLRef>::adopt(CFBundleCopyResourceURL(bundle, name.get(), nullptr, nullptr));
  if (!url)
    return "Could not make URL for Resource"_uc;
  auto path = NSRef<CFStringRef>::adopt(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
  if (!path)
    return "Could not create Path to Resource"_uc;
  *resourcePath = ucstringFromCFStringRef(path.get());
  return ucstring();
}

// A file opened for reading, closed with its scope.
class ReadOnlyFile {
public:
  ReadOnlyFile(const std::string &path, int openFlags)
      : descriptor_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | openFlags)) {}
  ReadOnlyFile(const ReadOnlyFile &) = delete;
  ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
  ~ReadOnlyFile() {
    if (descriptor_ >= 0)
      ::close(descriptor_);
  }

  // Whether a regular file was opened.
  bool isRegular() const {
    struct stat status {};
    return descriptor_ >= 0 && ::fstat(descriptor_, &status) == 0 && S_ISREG(status.st_mode);
  }

  // Reads up to `count` bytes; fewer only at the end of the file or where a read fails.
  size_t read(char *bytes, size_t count) {
    size_t done = 0;
    while (done < count) {
      const ssize_t read = ::read(descriptor_, bytes + done, count - done);
      if (read <= 0)
        break;
      done += static_cast<size_t>(read);
    }
    return done;
  }

private:
  int descriptor_;
};

// The bytes of the regular file at the path; false when it is no regular file or cannot be
// opened. A read that fails part way gives the bytes read so far.
bool readRegularFile(const std::string &path, std::string *bytes) {
  ReadOnlyFile file(path, 0);
  if (!file.isRegular())
    return false;
  constexpr size_t kPiece = 64 * 1024;
  for (size_t read = kPiece; read == kPiece;) {
    const size_t size = bytes->size();
    bytes->resize(size + kPiece);
    read = file.read(bytes->data() + size, kPiece);
    bytes->resize(size + read);
  }
  return true;
}

// Whether the regular file at copyPath holds exactly the copy of the resource at resourcePath (a
// resource that is no regular file reads as empty). The resource is read at every start-up and
// nearly always matches the copy, so both are read piece by piece beside each other: the compare
// touches two pieces of memory instead of three of the resource's size.
bool copyIsCurrent(const std::string &resourcePath, const std::string &copyPath) {
  ReadOnlyFile copy(copyPath, O_NOFOLLOW);
  if (!copy.isRegular())
    return false;
  ReadOnlyFile resource(resourcePath, 0);
  bool resourceLeft = resource.isRegular();
  // A page a piece: the worker's memory is fresh at start-up, and each page it first touches
  // costs more than the few more reads that smaller pieces take.
  constexpr size_t kPiece = 4 * 1024;
  std::string piece(kPiece, '\0');
  std::string expected;
  std::string found;
  CertificateAuthorityCopyWriter writer(&expected);
  for (;;) {
    if (resourceLeft) {
      const size_t read = resource.read(piece.data(), kPiece);
      resourceLeft = read == kPiece;
      writer.add(piece.data(), read);
    }
    found.resize(expected.size());
    if (copy.read(found.data(), found.size()) != expected.size() || found != expected)
      return false;
    if (!resourceLeft)
      break;
    expected.clear();
  }
  char beyond;
  return copy.read(&beyond, 1) == 0;
}

// The lines of 8-bit text as the plug-in's line reader gives them: ended by CR LF, CR or LF, the
// endings left out, and no empty line after a last ending.
stringlist linesOf(const std::string &bytes) {
  stringlist lines;
  size_t start = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] != '\r' && bytes[at] != '\n')
      continue;
    lines.push_back(bytes.substr(start, at - start));
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')
      ++at;
    start = at + 1;
  }
  if (start < bytes.size())
    lines.push_back(bytes.substr(start));
  return lines;
}

ucstring exportForCore(const std::string &folder, std::string *path) {
  HLXFileRef reference;
  reference.parsePath(ucstringFromUTF8String(folder));
  return exportCURLCAFile(reference, path);
}

} // namespace

ucstring exportCURLCAFile(const HLXFileRef &folder, std::string *path) {
  HLXFileRef copy(folder);
  if (!copy.dirExists())
    return "Path does not exist: "_uc + folder.pathAsString(pathStylePOSIX, true);
  copy.addItem(ucstringFromUTF8CStr(kCertificateAuthorityFileName));
  const std::string copyPath = ucstringToUTF8String(copy.pathAsString(pathStylePOSIX, true));
  // Without the resource no copy is left: an old one would be trusted in its place.
  const auto failWithoutCopy = [&](const ucstring &error) {
    if (copy.fileExists())
      copy.removeFile();
    return error;
  };

  ucstring resourcePath;
  if (ucstring error = findResource(&resourcePath); !error.empty())
    return failWithoutCopy(error);
  HLXFileRef resource;
  resource.parsePath(resourcePath);
  if (!resource.fileExists())
    return failWithoutCopy("Path doesn't exist"_uc);
  const std::string resourceFile = ucstringToUTF8String(resourcePath);
  // Other processes of the user may be starting, or sending with the copy, right now: an
  // unchanged copy is left alone, a changed one replaced whole.
  if (!copyIsCurrent(resourceFile, copyPath)) {
    std::string resourceBytes;
    // A read that stops early still gives the lines read so far, which are written.
    readRegularFile(resourceFile, &resourceBytes);
    stringlist lines = linesOf(resourceBytes);
    lines.insert(lines.begin(), std::begin(kCertificateAuthorityCopyHeader),
                 std::end(kCertificateAuthorityCopyHeader));
    const ucstring error = replaceFileWhole(
        copyPath, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, [&](const HLXFileRef &newFile) {
          return stringlistSaveToFile(lines, newFile, lineEndingCRLF);
        });
    // A replacement that gave way to another process's, which put the same copy in place, has
    // done what was needed.
    if (!error.empty() && !copyIsCurrent(resourceFile, copyPath))
      return error;
  }
  if (path)
    *path = copyPath;
  return ucstring();
}

void installTransportServices() {
  pluginServices().exportCertificateAuthorityFile = exportForCore;
}
