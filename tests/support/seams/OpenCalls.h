// The open calls of the C library that a test seam stands in for, each put through the seam's own
// seamOpenedAt (AT_FDCWD for the calls without a folder): the fortified forms included, since a
// caller built with _FORTIFY_SOURCE reaches those. Included by one source file of a seam, which
// defines seamOpenedAt; never by shipped code.
#ifndef TBX_TESTS_SUPPORT_SEAMS_OPENCALLS_H
#define TBX_TESTS_SUPPORT_SEAMS_OPENCALLS_H

#include <fcntl.h>
#include <sys/types.h>

#include <cstdarg>

// What the seam does of an open: the descriptor, or -1 with errno set.
int seamOpenedAt(int folder, const char *path, int flags, mode_t mode);

namespace seam_open_calls {

// The mode an open passes only where it may make a file.
inline mode_t modeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE
             ? static_cast<mode_t>(va_arg(arguments, unsigned int))
             : 0;
}

} // namespace seam_open_calls

extern "C" {

#define TBX_SEAM_OPEN_WITH_MODE(folder)                                                            \
  va_list arguments;                                                                               \
  va_start(arguments, flags);                                                                      \
  const mode_t mode = seam_open_calls::modeArgument(flags, arguments);                             \
  va_end(arguments);                                                                               \
  return seamOpenedAt(folder, path, flags, mode)

__attribute__((visibility("default"))) int openat(int folder, const char *path, int flags, ...) {
  TBX_SEAM_OPEN_WITH_MODE(folder);
}
__attribute__((visibility("default"))) int openat64(int folder, const char *path, int flags, ...) {
  TBX_SEAM_OPEN_WITH_MODE(folder);
}
__attribute__((visibility("default"))) int open(const char *path, int flags, ...) {
  TBX_SEAM_OPEN_WITH_MODE(AT_FDCWD);
}
__attribute__((visibility("default"))) int open64(const char *path, int flags, ...) {
  TBX_SEAM_OPEN_WITH_MODE(AT_FDCWD);
}
__attribute__((visibility("default"))) int __open_2(const char *path, int flags) {
  return seamOpenedAt(AT_FDCWD, path, flags, 0);
}
__attribute__((visibility("default"))) int __open64_2(const char *path, int flags) {
  return seamOpenedAt(AT_FDCWD, path, flags, 0);
}
__attribute__((visibility("default"))) int __openat_2(int folder, const char *path, int flags) {
  return seamOpenedAt(folder, path, flags, 0);
}
__attribute__((visibility("default"))) int __openat64_2(int folder, const char *path, int flags) {
  return seamOpenedAt(folder, path, flags, 0);
}

#undef TBX_SEAM_OPEN_WITH_MODE
}

#endif
