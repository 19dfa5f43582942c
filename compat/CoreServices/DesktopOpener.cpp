// Launch Services' opening of items through the desktop's opener, run as an argument vector.
#include "LaunchServices.h"

#include <CoreFoundation/CFChildSignals.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

// Blocks until the opener exits, as its exit status decides the answer.
OSStatus TBXOpenWithDesktopOpener(const char *posixPath) {
  if (!posixPath || !*posixPath)
    return paramErr;
  const char *setting = std::getenv("TBX_DESKTOP_OPENER");
  const char *opener = setting && *setting ? setting : "xdg-open";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The opener finds end of file on standard input instead of reading the caller's.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The path is one argument and passes through no shell, so spaces and quotes in it need no
  // escaping.
  char *arguments[] = {const_cast<char *>(opener), const_cast<char *>(posixPath), nullptr};
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  CFSpawnAttributesSetDefaultSignals(&attributes);
  pid_t child = 0;
  // Returns the error number itself rather than setting errno; an opener named without a slash is
  // searched for in PATH.
  const int error = posix_spawnp(&child, opener, &actions, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
    return kLSLaunchFailedErr;
  int status = 0;
  // A signal handled meanwhile interrupts the wait, which must then resume to learn the status and
  // reap the child.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR)
      return kLSLaunchFailedErr;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? noErr : kLSLaunchFailedErr;
}

OSStatus LSOpenFSRef(const FSRef *inRef, FSRef *outLaunchedRef) {
  if (!inRef)
    return paramErr;
  UInt8 path[PATH_MAX];
  if (OSStatus error = FSRefMakePath(inRef, path, sizeof path); error != noErr)
    return error;
  // Set before the opener runs, so it names the item even when opening fails.
  if (outLaunchedRef)
    *outLaunchedRef = *inRef;
  return TBXOpenWithDesktopOpener(reinterpret_cast<const char *>(path));
}
