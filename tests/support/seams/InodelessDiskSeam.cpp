// A test seam loaded with LD_PRELOAD into a process under test: the process lists its folders as
// it lists those of a FUSE disk that keeps no inode numbers (exFAT through exfat-fuse, sshfs
// without use_ino): readdir gives every entry the inode 4294967295, while the status of each item
// gives its real one, whether the process lists through readdir or through getdents64 itself.
// With TBX_SEAM_TYPES_UNKNOWN=1 in the environment, every entry's type is DT_UNKNOWN as well.
// Never linked into shipped code.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/syscall.h>

namespace {

using ReadFolder = dirent *(*)(DIR *);
using SystemCall = long (*)(long, ...);

// The layout of one record that getdents64 writes.
struct DirectoryRecord {
  ino64_t inode;
  off64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

bool typesUnknown() {
  const char *setting = std::getenv("TBX_SEAM_TYPES_UNKNOWN");
  return setting != nullptr && std::strcmp(setting, "1") == 0;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) dirent *readdir(DIR *folder) {
  static const auto next = reinterpret_cast<ReadFolder>(dlsym(RTLD_NEXT, "readdir"));
  static const bool unknown = typesUnknown();
  dirent *entry = next(folder);
  if (entry == nullptr)
    return nullptr;
  entry->d_ino = 4294967295u;
  if (unknown)
    entry->d_type = DT_UNKNOWN;
  return entry;
}

__attribute__((visibility("default"))) long syscall(long number, ...) {
  static const auto next = reinterpret_cast<SystemCall>(dlsym(RTLD_NEXT, "syscall"));
  static const bool unknown = typesUnknown();
  va_list arguments;
  va_start(arguments, number);
  long values[6];
  for (long &value : values)
    value = va_arg(arguments, long);
  va_end(arguments);
  const long result =
      next(number, values[0], values[1], values[2], values[3], values[4], values[5]);
  if (number != SYS_getdents64 || result <= 0)
    return result;
  char *buffer = reinterpret_cast<char *>(values[1]);
  for (long offset = 0; offset < result;) {
    auto *record = reinterpret_cast<DirectoryRecord *>(buffer + offset);
    record->inode = 4294967295u;
    if (unknown)
      record->type = DT_UNKNOWN;
    offset += record->length;
  }
  return result;
}
}
