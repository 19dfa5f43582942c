// The system's version, the keyboard's modifier keys and the opening of web addresses.
#include "mailplugin/core/HostEnvironment.h"

#include <spawn.h>
#include <sys/wait.h>

#include <CoreFoundation/CFChildSignals.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cerrno>
#include <cmath>
#include <string>
#include <thread>

extern char **environ;

namespace {

// The desktop's opener of addresses, found on the search path.
const char kURLOpener[] = "xdg-open";

} // namespace

bool macOSVersionE(double version) {
  return version == kCFCoreFoundationVersionNumber ||
         version == std::trunc(kCFCoreFoundationVersionNumber);
}

bool macOSVersionLT(double version) {
  return version > kCFCoreFoundationVersionNumber;
}

bool isKeyDown(const BigEndianUInt32 *keyMap, uint16_t keyCode) {
  if (keyMap == nullptr)
    return false;
  const auto *bytes = reinterpret_cast<const uint8_t *>(keyMap);
  return (bytes[keyCode / 8] >> (keyCode % 8)) & 1;
}

bool sendURLToBrowser(const ucstring &url) {
  const std::string address = ucstringToUTF8String(url);
  if (address.empty() || address[0] == '-')
    return false;
  std::string program = kURLOpener;
  char *const arguments[] = {program.data(), const_cast<char *>(address.c_str()), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  CFSpawnAttributesSetDefaultSignals(&attributes);
  pid_t child = 0;
  const int spawnError = posix_spawnp(&child, kURLOpener, nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  if (spawnError != 0)
    return false;
  // The opener is not waited for; it is reaped once it ends so that it leaves no zombie.
  std::thread([child] {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}
