/* A FUSE disk whose status of a file shows half of what its reads give, as a share's client shows
 * the length it last learned of a file the server has since made longer: a file of 160 bytes
 * shows 80, and reads give 160 bytes then nothing. It shows a backing folder whole, every other
 * answer as the backing folder's; reads go to the daemon every time (direct_io) and no status is
 * cached, so that only a reader that reads until a read answers nothing gets the whole file.
 *
 * Usage: short-status-disk BACKING MOUNT [FUSE OPTIONS]   (run as root; new items belong to the
 * caller who makes them) */
#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

static int backing = -1;

/* The backing folder's name of a path of the disk, relative to the backing folder. */
static const char *relative(const char *path) {
  return path[1] == '\0' ? "." : path + 1;
}

static int failed(void) {
  return -errno;
}

/* A new item belongs to the user who made it, as on the caller's own disk. */
static int giveToCaller(const char *path) {
  const struct fuse_context *context = fuse_get_context();
  return fchownat(backing, relative(path), context->uid, context->gid, AT_SYMLINK_NOFOLLOW) == 0
             ? 0
             : failed();
}

static void *initDisk(struct fuse_conn_info *connection, struct fuse_config *config) {
  (void)connection;
  config->direct_io = 1;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  config->hard_remove = 1;
  return NULL;
}

static int getStatus(const char *path, struct stat *status, struct fuse_file_info *file) {
  const int result = file != NULL ? fstat((int)file->fh, status)
                                  : fstatat(backing, relative(path), status, AT_SYMLINK_NOFOLLOW);
  if (result != 0)
    return failed();
  if (S_ISREG(status->st_mode))
    status->st_size /= 2;
  return 0;
}

static int readLink(const char *path, char *target, size_t size) {
  const ssize_t length = readlinkat(backing, relative(path), target, size - 1);
  if (length < 0)
    return failed();
  target[length] = '\0';
  return 0;
}

static int readFolder(const char *path, void *entries, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info *file, enum fuse_readdir_flags flags) {
  (void)offset;
  (void)file;
  (void)flags;
  const int descriptor = openat(backing, relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0)
    return failed();
  DIR *folder = fdopendir(descriptor);
  if (folder == NULL) {
    close(descriptor);
    return -ENOMEM;
  }
  for (struct dirent *entry = readdir(folder); entry != NULL; entry = readdir(folder))
    fill(entries, entry->d_name, NULL, 0, 0);
  closedir(folder);
  return 0;
}

static int makeFolder(const char *path, mode_t mode) {
  return mkdirat(backing, relative(path), mode) == 0 ? giveToCaller(path) : failed();
}

static int removeFile(const char *path) {
  return unlinkat(backing, relative(path), 0) == 0 ? 0 : failed();
}

static int removeFolder(const char *path) {
  return unlinkat(backing, relative(path), AT_REMOVEDIR) == 0 ? 0 : failed();
}

static int makeLink(const char *target, const char *path) {
  return symlinkat(target, backing, relative(path)) == 0 ? giveToCaller(path) : failed();
}

static int renameItem(const char *from, const char *to, unsigned int flags) {
  return renameat2(backing, relative(from), backing, relative(to), flags) == 0 ? 0 : failed();
}

static int changeMode(const char *path, mode_t mode, struct fuse_file_info *file) {
  const int result =
      file != NULL ? fchmod((int)file->fh, mode) : fchmodat(backing, relative(path), mode, 0);
  return result == 0 ? 0 : failed();
}

static int changeOwner(const char *path, uid_t owner, gid_t group, struct fuse_file_info *file) {
  const int result = file != NULL
                         ? fchown((int)file->fh, owner, group)
                         : fchownat(backing, relative(path), owner, group, AT_SYMLINK_NOFOLLOW);
  return result == 0 ? 0 : failed();
}

static int changeSize(const char *path, off_t size, struct fuse_file_info *file) {
  if (file != NULL)
    return ftruncate((int)file->fh, size) == 0 ? 0 : failed();
  const int descriptor = openat(backing, relative(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0)
    return failed();
  const int result = ftruncate(descriptor, size) == 0 ? 0 : failed();
  close(descriptor);
  return result;
}

static int setTimes(const char *path, const struct timespec times[2], struct fuse_file_info *file) {
  const int result = file != NULL ? futimens((int)file->fh, times)
                                  : utimensat(backing, relative(path), times, AT_SYMLINK_NOFOLLOW);
  return result == 0 ? 0 : failed();
}

static int openFile(const char *path, struct fuse_file_info *file) {
  const int descriptor = openat(backing, relative(path), file->flags | O_CLOEXEC);
  if (descriptor < 0)
    return failed();
  file->fh = (uint64_t)descriptor;
  return 0;
}

static int createFile(const char *path, mode_t mode, struct fuse_file_info *file) {
  const int descriptor = openat(backing, relative(path), file->flags | O_CREAT | O_CLOEXEC, mode);
  if (descriptor < 0)
    return failed();
  file->fh = (uint64_t)descriptor;
  return giveToCaller(path);
}

static int readFile(const char *path, char *bytes, size_t size, off_t offset,
                    struct fuse_file_info *file) {
  (void)path;
  const ssize_t got = pread((int)file->fh, bytes, size, offset);
  return got < 0 ? failed() : (int)got;
}

static int writeFile(const char *path, const char *bytes, size_t size, off_t offset,
                     struct fuse_file_info *file) {
  (void)path;
  const ssize_t written = pwrite((int)file->fh, bytes, size, offset);
  return written < 0 ? failed() : (int)written;
}

static int diskStatus(const char *path, struct statvfs *status) {
  (void)path;
  return fstatvfs(backing, status) == 0 ? 0 : failed();
}

static int releaseFile(const char *path, struct fuse_file_info *file) {
  (void)path;
  return close((int)file->fh) == 0 ? 0 : failed();
}

static int syncFile(const char *path, int dataOnly, struct fuse_file_info *file) {
  (void)path;
  const int result = dataOnly ? fdatasync((int)file->fh) : fsync((int)file->fh);
  return result == 0 ? 0 : failed();
}

static const struct fuse_operations operations = {
    .init = initDisk,
    .getattr = getStatus,
    .readlink = readLink,
    .readdir = readFolder,
    .mkdir = makeFolder,
    .unlink = removeFile,
    .rmdir = removeFolder,
    .symlink = makeLink,
    .rename = renameItem,
    .chmod = changeMode,
    .chown = changeOwner,
    .truncate = changeSize,
    .utimens = setTimes,
    .open = openFile,
    .create = createFile,
    .read = readFile,
    .write = writeFile,
    .statfs = diskStatus,
    .release = releaseFile,
    .fsync = syncFile,
};

int main(int argc, char *argv[]) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s BACKING MOUNT [FUSE OPTIONS]\n", argv[0]);
    return 2;
  }
  backing = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing < 0) {
    perror(argv[1]);
    return 1;
  }
  char *arguments[argc + 2];
  int count = 0;
  arguments[count++] = argv[0];
  for (int index = 2; index < argc; ++index)
    arguments[count++] = argv[index];
  arguments[count++] = "-oallow_other,default_permissions,fsname=short-status";
  arguments[count] = NULL;
  return fuse_main(count, arguments, &operations, NULL);
}
