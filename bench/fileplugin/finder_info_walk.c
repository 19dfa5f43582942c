/* The floor of a recursive folder listing that reads each entry's Finder information: a plain C
 * walk with readdir that reads the same extended attribute per entry as the folder lister does,
 * leaves out what a listing without "showinvisibles" and "showaliases" leaves out, and prints
 * each kept entry's path relative to the folder, one a line (in the file system's order, not
 * sorted). It is the second peer of the whole-process listing row, beside find.
 * Usage: finder_info_walk FOLDER */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

/* getxattrat (Linux 6.13), which the C library may not declare yet. */
#define GET_ATTRIBUTE_AT_CALL 464
struct attribute_arguments {
  uint64_t value;
  uint32_t size;
  uint32_t flags;
};

static const char finder_info_attribute[] = "user.com.apple.FinderInfo";
static int have_attribute_calls_at = 1;

/* The Finder flags of an entry of an open folder (big-endian at bytes 8 and 9 of the
 * attribute), 0 when it has none. */
static unsigned finder_flags(int folder, const char *name) {
  unsigned char bytes[32];
  ssize_t length = -1;
  if (have_attribute_calls_at) {
    struct attribute_arguments arguments = {(uint64_t)(uintptr_t)bytes, sizeof bytes, 0};
    length = syscall(GET_ATTRIBUTE_AT_CALL, folder, name, AT_SYMLINK_NOFOLLOW,
                     finder_info_attribute, &arguments, sizeof arguments);
    if (length < 0 && (errno == ENOSYS || errno == EPERM))
      have_attribute_calls_at = 0;
  }
  if (!have_attribute_calls_at) {
    char path[64 + 256];
    snprintf(path, sizeof path, "/proc/self/fd/%d/%s", folder, name);
    length = lgetxattr(path, finder_info_attribute, bytes, sizeof bytes);
  }
  return length >= 10 ? (unsigned)(bytes[8] << 8 | bytes[9]) : 0;
}

enum { invisible_flag = 0x4000, alias_flag = 0x8000 };

/* Lists the open folder (which it closes) under the relative path `prefix` of `length` bytes. */
static int walk(int folder, char *prefix, size_t length) {
  DIR *stream = fdopendir(folder);
  if (!stream) {
    close(folder);
    return -1;
  }
  int status = 0;
  struct dirent *entry;
  while ((entry = readdir(stream)) != NULL) {
    const char *name = entry->d_name;
    if (name[0] == '.')
      continue;
    if (finder_flags(folder, name) & (invisible_flag | alias_flag))
      continue;
    const size_t name_length = strlen(name);
    if (length + name_length + 2 > PATH_MAX) {
      status = -1;
      continue;
    }
    memcpy(prefix + length, name, name_length);
    prefix[length + name_length] = '\n';
    fwrite(prefix, 1, length + name_length + 1, stdout);
    struct stat kind;
    if (entry->d_type != DT_DIR &&
        (entry->d_type != DT_UNKNOWN || fstatat(folder, name, &kind, AT_SYMLINK_NOFOLLOW) != 0 ||
         !S_ISDIR(kind.st_mode)))
      continue;
    prefix[length + name_length] = '/';
    const int inner = openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0 || walk(inner, prefix, length + name_length + 1) != 0)
      status = -1;
  }
  closedir(stream);
  return status;
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: finder_info_walk FOLDER\n");
    return 2;
  }
  static char output[1 << 16];
  setvbuf(stdout, output, _IOFBF, sizeof output);
  const int folder = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    fprintf(stderr, "finder_info_walk: cannot open %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  static char prefix[PATH_MAX];
  const int status = walk(folder, prefix, 0);
  if (fflush(stdout) != 0 || status != 0) {
    fprintf(stderr, "finder_info_walk: could not list all of %s\n", argv[1]);
    return 1;
  }
  return 0;
}
