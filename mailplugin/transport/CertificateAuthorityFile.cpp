// The certificate-authority file: the bundle's resource copied with two comment lines in front
// and CR LF line ends.
#include "mailplugin/transport/CertificateAuthorityFile.h"

#include <CoreFoundation/CoreFoundation.h>

#include <memory>
#include <type_traits>

#include "mailplugin/core/PluginServices.h"
#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HostLocations.h"
#include "mailplugin/files/stringlistFiles.h"
#include "mailplugin/text/ucstringCFString.h"

const char *const kCertificateAuthorityFileName = "curl-ca-bundle.crt";

namespace {

struct CFReleaser {
  void operator()(CFTypeRef object) const {
    if (object)
      CFRelease(object);
  }
};
template <typename T> using CFOwned = std::unique_ptr<std::remove_pointer_t<T>, CFReleaser>;

CFStringRef createString(const char *text) {
  return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
}

// The resource's POSIX path in the plug-in's own bundle, or the error text of the step that
// failed.
ucstring findResource(ucstring *resourcePath) {
  CFOwned<CFStringRef> identifier(createString(kPluginBundleIdentifier));
  if (!identifier)
    return "Could not create Bundle ID"_uc;
  CFBundleRef bundle = CFBundleGetBundleWithIdentifier(identifier.get());
  if (!bundle)
    return "Could not get Bundle Ref"_uc;
  CFOwned<CFStringRef> name(createString(kCertificateAuthorityFileName));
  if (!name)
    return "Could not create File Name Ref"_uc;
  CFOwned<CFURLRef> url(CFBundleCopyResourceURL(bundle, name.get(), nullptr, nullptr));
  if (!url)
    return "Could not make URL for Resource"_uc;
  CFOwned<CFStringRef> path(CFURLCopyFileSystemPath(url.get(), kCFURLPOSIXPathStyle));
  if (!path)
    return "Could not create Path to Resource"_uc;
  *resourcePath = ucstringFromCFStringRef(path.get());
  return ucstring();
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
  if (copy.fileExists())
    copy.removeFile();

  ucstring resourcePath;
  if (ucstring error = findResource(&resourcePath); !error.empty())
    return error;
  HLXFileRef resource;
  resource.parsePath(resourcePath);
  if (!resource.fileExists())
    return "Path doesn't exist"_uc;
  stringlist lines;
  // A read that stops early still gives the lines read so far, which are written.
  stringlistLoadFromFile(&lines, resource);
  lines.insert(lines.begin(), "## Any changes made to this file, will be overwritten on startup.");
  lines.insert(lines.begin(), "## Installed by Mailvane Plus.");
  if (ucstring error = stringlistSaveToFile(lines, copy, lineEndingCRLF); !error.empty())
    return error;
  if (path)
    *path = ucstringToUTF8String(copy.pathAsString(pathStylePOSIX, true));
  return ucstring();
}

void installTransportServices() {
  pluginServices().exportCertificateAuthorityFile = exportForCore;
}
