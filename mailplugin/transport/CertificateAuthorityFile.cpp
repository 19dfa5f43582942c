// The certificate-authority file: the bundle's resource copied with two comment lines in front
// and CR LF line ends, written only when the copy differs.
#include "mailplugin/transport/CertificateAuthorityFile.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

#include "mailplugin/core/PluginServices.h"
#include "mailplugin/files/FileReplacement.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/files/stringlistFiles.h"
#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstringCFString.h"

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

constexpr size_t kWholeFile = std::numeric_limits<size_t>::max() - 1;

// The bytes of the regular file at the path, at most `limit` of them and one more when it is
// longer; false when it is no regular file or cannot be opened. A read that fails part way gives
// the bytes read so far.
bool readRegularFile(const std::string &path, int openFlags, std::string *bytes,
                     size_t limit = kWholeFile) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | openFlags);
  if (descriptor < 0)
    return false;
  struct stat status {};
  const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  if (regular) {
    bytes->assign(std::min(static_cast<size_t>(status.st_size), limit + 1), '\0');
    size_t done = 0;
    while (done < bytes->size()) {
      const ssize_t count = ::read(descriptor, bytes->data() + done, bytes->size() - done);
      if (count <= 0)
        break;
      done += static_cast<size_t>(count);
    }
    bytes->resize(done);
  }
  ::close(descriptor);
  return regular;
}

// Whether the file at the path is a regular file holding exactly these bytes.
bool fileHoldsExactly(const std::string &path, const std::string &bytes) {
  std::string contents;
  return readRegularFile(path, O_NOFOLLOW, &contents, bytes.size()) && contents == bytes;
}

const char *const kCopyHeader[] = {
    "## Installed by Mailvane Plus.",
    "## Any changes made to this file, will be overwritten on startup."};

bool isLineBreak(char character) {
  return character == '\r' || character == '\n';
}

// The end of the line break at `at` (CR LF, CR or LF).
size_t afterLineBreak(const std::string &bytes, size_t at) {
  return bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n' ? at + 2 : at + 1;
}

// The lines of 8-bit text as the plug-in's line reader gives them: ended by CR LF, CR or LF, the
// endings left out, and no empty line after a last ending.
stringlist linesOf(const std::string &bytes) {
  stringlist lines;
  size_t start = 0;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (!isLineBreak(bytes[at]))
      continue;
    lines.push_back(bytes.substr(start, at - start));
    at = afterLineBreak(bytes, at) - 1;
    start = at + 1;
  }
  if (start < bytes.size())
    lines.push_back(bytes.substr(start));
  return lines;
}

// The copy's bytes: the header's lines, then linesOf(resource), all joined by CR LF. The
// resource is read at every start-up and nearly always matches the copy, so they are made in
// one pass without the list of lines.
std::string copyBytesOf(const std::string &resource) {
  std::string copy = std::string(kCopyHeader[0]) + "\r\n" + kCopyHeader[1];
  if (resource.empty())
    return copy;
  copy.reserve(copy.size() + 2 + resource.size() + resource.size() / 32);
  copy += "\r\n";
  size_t start = 0;
  for (size_t at = 0; at < resource.size(); ++at) {
    if (!isLineBreak(resource[at]))
      continue;
    copy.append(resource, start, at - start);
    start = afterLineBreak(resource, at);
    // A break that ends the resource ends its last line: nothing follows it.
    if (start < resource.size())
      copy += "\r\n";
    at = start - 1;
  }
  copy.append(resource, start, std::string::npos);
  return copy;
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
  std::string resourceBytes;
  // A read that stops early still gives the lines read so far, which are written.
  readRegularFile(ucstringToUTF8String(resourcePath), 0, &resourceBytes);
  // Other processes of the user may be starting, or sending with the copy, right now: an
  // unchanged copy is left alone, a changed one replaced whole.
  if (!fileHoldsExactly(copyPath, copyBytesOf(resourceBytes))) {
    stringlist lines = linesOf(resourceBytes);
    lines.insert(lines.begin(), std::begin(kCopyHeader), std::end(kCopyHeader));
    const ucstring error = replaceFileWhole(
        copyPath, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, [&](const HLXFileRef &newFile) {
          return stringlistSaveToFile(lines, newFile, lineEndingCRLF);
        });
    if (!error.empty())
      return error;
  }
  if (path)
    *path = copyPath;
  return ucstring();
}

void installTransportServices() {
  pluginServices().exportCertificateAuthorityFile = exportForCore;
}
