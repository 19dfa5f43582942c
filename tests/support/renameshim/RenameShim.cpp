// The renameat2 of programs and preloaded libraries that link the shim: the C library's, with the
// test's hook around it.
#include "tests/support/renameshim/RenameShim.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

using RenameHook = std::function<void(const tbx_test::RenameCall &)>;

// Made on first use and never destroyed: a preloaded library may install the hook from a
// constructor that runs before this file's globals are initialised, and a rename may still come
// after the process's globals are destroyed.
RenameHook &installedHook() {
  static RenameHook *const hook = new RenameHook();
  return *hook;
}

thread_local bool gInHook = false;

using RenameFunction = int (*)(int, const char *, int, const char *, unsigned);

RenameFunction libraryRename() {
  static const RenameFunction found =
      reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "renameat2"));
  return found;
}

} // namespace

void tbx_test::setRenameHook(std::function<void(const RenameCall &call)> hook) {
  installedHook() = std::move(hook);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned flags) {
  const RenameHook &hook = installedHook();
  const bool reported = hook && !gInHook;
  tbx_test::RenameCall call{fromFolder, from, toFolder, to, flags, false, 0, 0};
  if (reported) {
    gInHook = true;
    hook(call);
    gInHook = false;
  }
  const RenameFunction rename = libraryRename();
  const int result = rename ? rename(fromFolder, from, toFolder, to, flags) : (errno = ENOSYS, -1);
  const int failure = errno;
  if (reported) {
    call.after = true;
    call.result = result;
    call.failure = failure;
    gInHook = true;
    hook(call);
    gInHook = false;
  }
  errno = failure;
  return result;
}
