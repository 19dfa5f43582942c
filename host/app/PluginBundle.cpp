// Loading plug-in bundles with dlopen.
#include "host/app/PluginBundle.h"

#include <CoreFoundation/CoreFoundation.h>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tbx_host {
namespace {

std::string executableNameFromInfo(const std::filesystem::path &infoPlist) {
  std::ifstream stream(infoPlist);
  if (!stream)
    return {};
  std::stringstream contents;
  contents << stream.rdbuf();
  static const std::regex executableKey(
      R"(<key>\s*CFBundleExecutable\s*</key>\s*<string>\s*([^<]+?)\s*</string>)");
  std::smatch match;
  std::string text = contents.str();
  if (std::regex_search(text, match, executableKey))
    return match[1].str();
  return {};
}

} // namespace

PluginBundle PluginBundle::load(const std::string &bundlePath) {
  namespace fs = std::filesystem;
  fs::path bundle(bundlePath);
  std::error_code error;
  if (!fs::is_directory(bundle, error))
    throw std::runtime_error(bundlePath + ": not a bundle folder");
  std::string name = bundle.stem().string();
  std::string executable = executableNameFromInfo(bundle / "Contents" / "Info.plist");
  if (executable.empty())
    executable = name;
  if (executable.find('/') != std::string::npos || executable == "..")
    throw std::runtime_error(bundlePath + ": the executable name \"" + executable +
                             "\" in Info.plist is not a file name");
  fs::path object = bundle / "Contents" / "MacOS" / executable;
  if (!fs::is_regular_file(object, error))
    throw std::runtime_error(bundlePath + ": no executable at Contents/MacOS/" + executable);

  void *handle = dlopen(object.c_str(), RTLD_NOW | RTLD_LOCAL);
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
  PluginBundle loaded;
  loaded.path_ = bundlePath;
  loaded.name_ = name;
  loaded.entry_ = entry;
  std::string absolute = fs::absolute(bundle).lexically_normal().string();
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(absolute.data()),
      static_cast<CFIndex>(absolute.size()), true);
  if (url) {
    loaded.bundleReference_ =
        const_cast<void *>(static_cast<const void *>(CFBundleCreate(nullptr, url)));
    CFRelease(url);
  }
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
