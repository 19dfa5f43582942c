// Appending beside other appenders, and taking back a failed append: a cut to where the append
// began, only over bytes that read back as its own.
#include <CoreFoundation/CFFileAppend.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ULL;

uint64_t rotateLeft(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

uint64_t word(const unsigned char *bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

uint64_t mixed(uint64_t lane, uint64_t value) {
  return rotateLeft(lane ^ (value * kPrime2), 31) * kPrime1;
}

// A digest of at most a block of bytes, four lanes at a time so that it costs an append little
// beside the write itself. It tells the append's bytes from another program's lines, which
// nobody shapes to meet it; it is no defence against someone who would.
uint64_t digestOf(const unsigned char *bytes, size_t count) {
  uint64_t lanes[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
  size_t done = 0;
  for (; done + 32 <= count; done += 32)
    for (int lane = 0; lane < 4; ++lane)
      lanes[lane] = mixed(lanes[lane], word(bytes + done + 8 * lane));
  for (; done + 8 <= count; done += 8)
    lanes[0] = mixed(lanes[0], word(bytes + done));
  for (; done < count; ++done)
    lanes[1] = mixed(lanes[1], bytes[done]);
  uint64_t digest = count * kPrime3;
  for (uint64_t lane : lanes)
    digest = rotateLeft(digest ^ mixed(0, lane), 27) * kPrime1 + kPrime3;
  digest ^= digest >> 33;
  digest *= kPrime2;
  return digest ^ (digest >> 29);
}

// Records in `run` a write of `written` bytes (at `bytes`) just made through `descriptor` (opened
// with O_APPEND): the descriptor's offset is where it ended.
void recordWrite(int descriptor, const unsigned char *bytes, size_t written, CFFileAppendRun *run) {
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
  for (off_t from = start; from < end;) {
    const off_t to = std::min(end, (from / kCFFileAppendBlockBytes + 1) * kCFFileAppendBlockBytes);
    run->stretches.push_back(
        {to, digestOf(bytes + (from - start), static_cast<size_t>(to - from))});
    from = to;
  }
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

// Reads up to `count` bytes at `offset`, until a read answers nothing: the bytes read, or -1 with
// errno set.
ssize_t readAt(int descriptor, unsigned char *buffer, size_t count, off_t offset) {
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(descriptor, buffer + done, count - done, offset + done);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return -1;
    if (got == 0)
      break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// A descriptor of the same file that may read: `descriptor` itself, or the file opened again
// through it where it was opened to write only. -1 with errno set when neither may.
int readableDescriptor(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0)
    return -1;
  if ((flags & O_ACCMODE) != O_WRONLY)
    return descriptor;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", descriptor);
  return open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

// Whether the file from the append's first byte to its end reads back as the append's bytes,
// ending where one of its stretches ends (kCFFileAppendTakenBack), or another's bytes or a cut
// stand there (kCFFileAppendChangedMeanwhile); kCFFileAppendNotTakenBack with errno when the file
// could not be read.
CFFileAppendTakeBack readBack(int descriptor, const CFFileAppendRun &run) {
  unsigned char block[kCFFileAppendBlockBytes];
  // A file cut short of the append's first byte ends before it.
  if (run.start > 0) {
    const ssize_t got = readAt(descriptor, block, 1, run.start - 1);
    if (got <= 0)
      return got < 0 ? kCFFileAppendNotTakenBack : kCFFileAppendChangedMeanwhile;
  }
  off_t from = run.start;
  for (const CFFileAppendStretch &stretch : run.stretches) {
    const auto length = static_cast<size_t>(stretch.end - from);
    const ssize_t got = readAt(descriptor, block, length, from);
    if (got < 0)
      return kCFFileAppendNotTakenBack;
    // The file ends where a stretch began: what is there is the append's, as far as it goes. A
    // file that ends where the append began holds none of the bytes its writes reported kept:
    // they went elsewhere than this machine was told (a share's server appends at the end it has),
    // or the file was cut there, and nothing tells which.
    if (got == 0)
      return from > run.start ? kCFFileAppendTakenBack : kCFFileAppendChangedMeanwhile;
    if (static_cast<size_t>(got) < length || digestOf(block, length) != stretch.digest)
      return kCFFileAppendChangedMeanwhile;
    from = stretch.end;
  }
  const ssize_t beyond = readAt(descriptor, block, 1, run.end);
  if (beyond < 0)
    return kCFFileAppendNotTakenBack;
  return beyond == 0 ? kCFFileAppendTakenBack : kCFFileAppendChangedMeanwhile;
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
    recordWrite(descriptor, data + done, static_cast<size_t>(written), run);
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
  const int reader = readableDescriptor(descriptor);
  if (reader < 0)
    return kCFFileAppendNotTakenBack;
  // Checked just before the cut: bytes another program appends between the check and the cut
  // would go too, a window no append of theirs can be kept out of without a lock they take.
  const CFFileAppendTakeBack found = readBack(reader, run);
  if (reader != descriptor) {
    const int failure = errno;
    close(reader);
    errno = failure;
  }
  if (found != kCFFileAppendTakenBack)
    return found;
  if (ftruncate(descriptor, run.start) != 0)
    return kCFFileAppendNotTakenBack;
  return kCFFileAppendTakenBack;
}
