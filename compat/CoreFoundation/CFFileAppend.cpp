// Taking back a failed append: a cut to where the append began, never over another's bytes.
#include <CoreFoundation/CFFileAppend.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

CFFileAppendTakeBack CFFileTakeBackAppend(int descriptor, off_t start) {
  const off_t end = lseek(descriptor, 0, SEEK_CUR);
  if (end < 0)
    return kCFFileAppendNotTakenBack;
  // Nothing of the append reached the file.
  if (end <= start)
    return kCFFileAppendTakenBack;
  struct stat status {};
  if (fstat(descriptor, &status) != 0)
    return kCFFileAppendNotTakenBack;
  // Checked just before the cut: bytes another program appends between the check and the cut
  // would go too, a window no append of theirs can be kept out of without a lock they take. A file
  // that ends short of the writes' end but past their start holds only part of them: a network
  // share that ran out of room took only the first (sshfs reports the rest lost at the close).
  if (status.st_size > end || status.st_size < start)
    return kCFFileAppendChangedMeanwhile;
  if (status.st_size == start)
    return kCFFileAppendTakenBack;
  if (ftruncate(descriptor, start) != 0)
    return kCFFileAppendNotTakenBack;
  return kCFFileAppendTakenBack;
}
