// Loading plug-in bundles with dlopen.
#include "host/app/PluginBundle.h"

#include <CoreFoundation/CoreFoundation.h>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tbx_host {
namespace {

std::string utf8Of(CFStringRef string) {
  CFIndex length = CFStringGetLength(string);
  CFIndex size = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!CFStringGetCString(string, bytes.data(), size, kCFStringEncodingUTF8))
    return {};
  bytes.resize(std::char_traits<char>::length(bytes.c_str()));
  return bytes;
}

// The name as written in Info.plist, apart from surrounding white space.
std::string withoutSurroundingBlanks(const std::string &name) {
  size_t first = name.find_first_not_of(" \t\r\n");
  size_t last = name.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
}

// The executable name the bundle's Info.plist gives (CFBundleExecutable), or empty when there is
// no Info.plist or it names none. A property list that cannot be read is an error of the bundle.
std::string executableNameFromInfo(const std::string &bundlePath,
                                   const std::filesystem::path &infoPlist) {
  std::ifstream stream(infoPlist, std::ios::binary);
  if (!stream)
    return {};
  std::stringstream contents;
  contents << stream.rdbuf();
  std::string bytes = contents.str();
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                static_cast<CFIndex>(bytes.size()));
  CFErrorRef error = nullptr;
  CFPropertyListRef list =
      CFPropertyListCreateWithData(nullptr, data, kCFPropertyListImmutable, nullptr, &error);
  CFRelease(data);
  if (!list) {
    std::string reason = "unknown reason";
    if (error) {
      CFStringRef description = CFErrorCopyDescription(error);
      reason = utf8Of(description);
      CFRelease(description);
      CFRelease(error);
    }
    throw std::runtime_error(bundlePath + ": Contents/Info.plist cannot be read: " + reason);
  }
  std::string name;
  if (CFGetTypeID(list) == CFDictionaryGetTypeID()) {
    CFTypeRef value =
        CFDictionaryGetValue(static_cast<CFDictionaryRef>(list), CFSTR("CFBundleExecutable"));
    if (value && CFGetTypeID(value) == CFStringGetTypeID())
      name = utf8Of(static_cast<CFStringRef>(value));
  }
  CFRelease(list);
  return withoutSurroundingBlanks(name);
}

// The executable name of the bundle, as executableNameFromInfo finds it. The Core Foundation
// bundle the host hands to the plug-in has read the same Contents/Info.plist already, and a
// sound one names the executable there; only a bundle whose Info dictionary names none is read
// again, to tell a missing name from a property list that cannot be read.
std::string executableNameOf(const std::string &bundlePath, const std::filesystem::path &bundle,
                             CFBundleRef bundleReference) {
  std::error_code error;
  const bool layered = std::filesystem::is_directory(bundle / "Contents", error);
  if (!layered)
    return {};
  if (bundleReference) {
    CFTypeRef value = CFBundleGetValueForInfoDictionaryKey(bundleReference, kCFBundleExecutableKey);
    if (value && CFGetTypeID(value) == CFStringGetTypeID())
      return withoutSurroundingBlanks(utf8Of(static_cast<CFStringRef>(value)));
  }
  return executableNameFromInfo(bundlePath, bundle / "Contents" / "Info.plist");
}

// The Core Foundation bundle of the folder, or null; the caller owns it.
CFBundleRef createBundleReference(const std::filesystem::path &bundle) {
  std::string absolute = std::filesystem::absolute(bundle).lexically_normal().string();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(absolute.data()),
      static_cast<CFIndex>(absolute.size()), true);
  if (!url)
    return nullptr;
  CFBundleRef created = CFBundleCreate(nullptr, url);
  CFRelease(url);
  return created;
}

} // namespace

PluginBundle PluginBundle::load(const std::string &bundlePath) {
  namespace fs = std::filesystem;
  fs::path bundle(bundlePath);
  std::error_code error;
  if (!fs::is_directory(bundle, error))
    throw std::runtime_error(bundlePath + ": not a bundle folder");
  // Owns the bundle reference from here on, so that a refused bundle releases it.
  PluginBundle loaded;
  CFBundleRef bundleReference = createBundleReference(bundle);
  loaded.bundleReference_ = const_cast<void *>(static_cast<const void *>(bundleReference));
  std::string name = bundle.stem().string();
  std::string executable = executableNameOf(bundlePath, bundle, bundleReference);
  if (executable.empty())
    executable = name;
  if (executable.find('/') != std::string::npos || executable == "..")
    throw std::runtime_error(bundlePath + ": the executable name \"" + executable +
                             "\" in Info.plist is not a file name");
  fs::path object = bundle / "Contents" / "MacOS" / executable;
  if (!fs::is_regular_file(object, error))
    throw std::runtime_error(bundlePath + ": no executable at Contents/MacOS/" + executable);

  // Lazy, as bundles load on the platform: a plug-in's calls into the libraries it links are
  // bound when first made, so that a start binds only what the calls of that run use.
  void *handle = dlopen(object.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    const char *reason = dlerror();
    throw std::runtime_error(bundlePath +
                             ": cannot be loaded: " + (reason ? reason : "unknown reason"));
  }
  auto entry = reinterpret_cast<TbExternCallProcPtr>(dlsym(handle, "TbExternCallProc"));
  if (!entry) {
    dlclose(handle);
    throw std::runtime_error(bundlePath + ": has no entry point TbExternCallProc");
  }
  loaded.path_ = bundlePath;
  loaded.name_ = name;
  loaded.entry_ = entry;
  return loaded;
}

PluginBundle PluginBundle::linked(const std::string &name, TbExternCallProcPtr entry) {
  PluginBundle loaded;
  loaded.name_ = name;
  loaded.entry_ = entry;
  return loaded;
}

PluginBundle::PluginBundle(PluginBundle &&other) noexcept
    : path_(std::move(other.path_)), name_(std::move(other.name_)),
      entry_(std::exchange(other.entry_, nullptr)),
      bundleReference_(std::exchange(other.bundleReference_, nullptr)) {}

PluginBundle &PluginBundle::operator=(PluginBundle &&other) noexcept {
  if (this != &other) {
    path_ = std::move(other.path_);
    name_ = std::move(other.name_);
    entry_ = std::exchange(other.entry_, nullptr);
    if (bundleReference_)
      CFRelease(bundleReference_);
    bundleReference_ = std::exchange(other.bundleReference_, nullptr);
  }
  return *this;
}

// The code stays mapped after the host is done with a plug-in, as on the platform, where a
// plug-in's threads or registered callbacks may outlive its shutdown message.
PluginBundle::~PluginBundle() {
  if (bundleReference_)
    CFRelease(bundleReference_);
}

} // namespace tbx_host
