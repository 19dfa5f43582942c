// The certificate-authority file: the bundle's resource copied with two comment lines in front
// and CR LF line ends, written only when the copy differs.
#include "mailplugin/transport/CertificateAuthorityFile.h"

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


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

// Whether the file at the path is a regular file holding exactly these bytes.
bool fileHoldsExactly(const std::string &path, const std::string &bytes) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  struct stat status {};
  bool same = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
              static_cast<size_t>(status.st_size) == bytes.size();
  if (same) {
    std::string contents(bytes.size(), '\0');
    size_t done = 0;
    while (done < contents.size()) {
      const ssize_t count = ::read(descriptor, contents.data() + done, contents.size() - done);
      if (count <= 0)
        break;
      done += static_cast<size_t>(count);
    }
    same = done == contents.size() && contents == bytes;
  }
  ::close(descriptor);
  return same;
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
  stringlist lines;
  // A read that stops early still gives the lines read so far, which are written.
  stringlistLoadFromFile(&lines, resource);
  lines.insert(lines.begin(), "## Any changes made to this file, will be overwritten on startup.");
  lines.insert(lines.begin(), "## Installed by Mailvane Plus.");
  // Other processes of the user may be starting, or sending with the copy, right now: an
  // unchanged copy is left alone, a changed one replaced whole.
  if (!fileHoldsExactly(copyPath, stringlistJoinWithLineEnding(lines, lineEndingCRLF))) {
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
