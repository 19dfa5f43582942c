// Appending beside other appenders, and taking back a failed append: a cut to where the append
// began, never over another's bytes.
#include <CoreFoundation/CFFileAppend.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Records in `run` a write of `written` bytes just made through `descriptor` (opened with
// O_APPEND): the descriptor's offset is where it ended.
void recordWrite(int descriptor, size_t written, CFFileAppendRun *run) {
  if (written == 0)
    return;
  const off_t end = lseek(descriptor, 0, SEEK_CUR);
  const off_t start = end - static_cast<off_t>(written);
  // An offset the disk cannot tell proves nothing of where the bytes went.
  if (end < 0 || start < 0) {
    run->contiguous = false;
    return;
  }
  if (run->start < 0)
    run->start = start;
  else if (start != run->end)
    run->contiguous = false;
  run->end = end;
}

// FAT through fusefat refuses a write beyond what the open file has read of it (EPERM), until the
// file's last byte was read through it: that byte is read, where the descriptor may read, and the
// write made again.
bool readLastByte(int descriptor) {
  struct stat status {};
  unsigned char byte = 0;
  return fstat(descriptor, &status) == 0 && status.st_size > 0 &&
         pread(descriptor, &byte, 1, status.st_size - 1) == 1;
}

} // namespace

size_t CFFileAppendWrite(int descriptor, const void *bytes, size_t count, CFFileAppendRun *run) {
  const auto *data = static_cast<const unsigned char *>(bytes);
  size_t done = 0;
  while (done < count) {
    ssize_t written = write(descriptor, data + done, count - done);
    if (written < 0 && errno == EPERM) {
      if (readLastByte(descriptor))
        written = write(descriptor, data + done, count - done);
      else
        errno = EPERM;
    }
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (written == 0)
        errno = EIO;
      break;
    }
    const int failure = errno;
    recordWrite(descriptor, static_cast<size_t>(written), run);
    errno = failure;
    done += static_cast<size_t>(written);
  }
  return done;
}

CFFileAppendTakeBack CFFileTakeBackAppend(int descriptor, const CFFileAppendRun &run) {
  // Nothing of the append reached the file.
  if (run.start < 0)
    return kCFFileAppendTakenBack;
  if (!run.contiguous)
    return kCFFileAppendChangedMeanwhile;
  struct stat status {};
  if (fstat(descriptor, &status) != 0)
    return kCFFileAppendNotTakenBack;
  // Checked just before the cut: bytes another program appends between the check and the cut
  // would go too, a window no append of theirs can be kept out of without a lock they take. A file
  // that ends short of the writes' end but past their start holds only part of them: a network
  // share that ran out of room took only the first (sshfs reports the rest lost at the close).
  if (status.st_size > run.end || status.st_size < run.start)
    return kCFFileAppendChangedMeanwhile;
  if (status.st_size == run.start)
    return kCFFileAppendTakenBack;
  if (ftruncate(descriptor, run.start) != 0)
    return kCFFileAppendNotTakenBack;
  return kCFFileAppendTakenBack;
}
