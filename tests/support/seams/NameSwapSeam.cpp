// A test seam loaded with LD_PRELOAD into a process under test: another program exchanges an item
// of its own with one of the process's just as the process opens it, after the process has looked
// at what the name leads to. TBX_SEAM_SWAP_AT_OPEN="NAME=OTHER[:NAME=OTHER...]" names the pairs:
// the first open of an entry called NAME (never one only as a path) is preceded by an exchange of
// NAME with OTHER, its neighbour in the same folder. Each pair is exchanged once. The seam
// allocates nothing, so that it may come before a sanitizer's runtime. Never linked into shipped
// code.
#include "OpenCalls.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMostPairs = 8;
std::atomic<bool> gExchanged[kMostPairs];

// The last name of a path.
const char *lastName(const char *path) {
  const char *slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

// Exchanges NAME with OTHER where `path` ends in a NAME of the seam's pairs not yet exchanged.
void exchangeBeforeOpening(int folder, const char *path) {
  const char *pairs = std::getenv("TBX_SEAM_SWAP_AT_OPEN");
  if (pairs == nullptr)
    return;
  const char *name = lastName(path);
  const std::size_t folderLength = static_cast<std::size_t>(name - path);
  int index = 0;
  for (const char *pair = pairs; *pair != '\0' && index < kMostPairs; ++index) {
    const char *end = std::strchr(pair, ':');
    const std::size_t length = end ? static_cast<std::size_t>(end - pair) : std::strlen(pair);
    const char *equals = static_cast<const char *>(std::memchr(pair, '=', length));
    if (equals != nullptr && static_cast<std::size_t>(equals - pair) == std::strlen(name) &&
        std::strncmp(pair, name, std::strlen(name)) == 0 && !gExchanged[index].exchange(true)) {
      char other[4096];
      std::snprintf(other, sizeof other, "%.*s%.*s", static_cast<int>(folderLength), path,
                    static_cast<int>(pair + length - equals - 1), equals + 1);
      syscall(SYS_renameat2, folder, other, folder, path, RENAME_EXCHANGE);
      return;
    }
    pair += length + (end ? 1 : 0);
  }
}

} // namespace

int seamOpenedAt(int folder, const char *path, int flags, mode_t mode) {
  if ((flags & O_PATH) == 0 && path != nullptr)
    exchangeBeforeOpening(folder, path);
  return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}
