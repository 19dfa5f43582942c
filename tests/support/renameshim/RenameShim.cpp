// The renameat2 of programs that link the shim: the C library's, with the test's hook around it.
#include "tests/support/renameshim/RenameShim.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace {

std::function<void(const tbx_test::RenameCall &)> gHook;
thread_local bool gInHook = false;

using RenameFunction = int (*)(int, const char *, int, const char *, unsigned);

RenameFunction libraryRename() {
  static const RenameFunction found =
      reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "renameat2"));
  return found;
}

} // namespace

void tbx_test::setRenameHook(std::function<void(const RenameCall &call)> hook) {
  gHook = std::move(hook);
}

extern "C" int renameat2(int fromFolder, const char *from, int toFolder, const char *to,
                         unsigned flags) {
  const bool reported = gHook && !gInHook;
  tbx_test::RenameCall call{fromFolder, from, toFolder, to, flags, false, 0, 0};
  if (reported) {
    gInHook = true;
    gHook(call);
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
    gHook(call);
    gInHook = false;
  }
  errno = failure;
  return result;
}
