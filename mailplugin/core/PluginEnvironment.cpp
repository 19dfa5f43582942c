// The operating system's version and the location of the plug-in bundle.
#include "mailplugin/core/PluginEnvironment.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <cstdlib>

// Describes the system from uname and locates the bundle from the path of the loaded code itself.
// The containing folder is derived from the bundle path, and failures come back as empty text.
std::string macOSVersion(uint16_t *major, uint16_t *minor, uint16_t *patch) {
  uint16_t *const outputs[3] = {major, minor, patch};
  for (uint16_t *output : outputs) {
    if (output != nullptr)
      *output = 0;
  }
  struct utsname system;
  if (uname(&system) != 0)
    return std::string();
  // The release reads as "6.1.0-13-amd64": up to three dot-separated numbers.
  const char *cursor = system.release;
  // For "5.4-rc1" this reads 5, steps over the dot, reads 4 and stops at "-", leaving the third
  // number 0. A null output is still parsed past, so the later ones stay aligned.
  for (uint16_t *output : outputs) {
    char *end = nullptr;
    const unsigned long number = strtoul(cursor, &end, 10);
    if (end == cursor)
      break;
    if (output != nullptr)
      *output = static_cast<uint16_t>(number);
    if (*end != '.')
      break;
    cursor = end + 1;
  }
  return std::string(system.sysname) + " " + system.release + " (" + system.machine + ", 64-bit)";
}

std::string pluginBundlePath() {
  Dl_info information;
  // Looking up this function's own address yields the file it was loaded from, whichever program
  // is the host.
  if (dladdr(reinterpret_cast<void *>(&pluginBundlePath), &information) == 0 ||
      information.dli_fname == nullptr)
    return std::string();
  char *resolved = realpath(information.dli_fname, nullptr);
  if (resolved == nullptr)
    return std::string();
  std::string path(resolved);
  free(resolved);
  // <folder>/<Name>.<extension>/Contents/MacOS/<Name>
  static const std::string marker = "/Contents/MacOS/";
  const size_t contents = path.rfind(marker);
  if (contents == std::string::npos || contents == 0)
    return std::string();
  const std::string bundle = path.substr(0, contents);
  const size_t slash = bundle.rfind('/');
  // The dot must lie in the last path component: "/a.b/Name" is no bundle, "/a/Name.ext" is.
  if (slash == std::string::npos || bundle.find('.', slash) == std::string::npos)
    return std::string();
  return bundle;
}

std::string pluginContainingFolder() {
  const std::string bundle = pluginBundlePath();
  if (bundle.empty())
    return std::string();
  const size_t slash = bundle.rfind('/');
  // A bundle directly under the root has its only slash at 0, where the substring would be empty.
  return slash == 0 ? std::string("/") : bundle.substr(0, slash);
}
