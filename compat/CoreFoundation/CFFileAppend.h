// Part of the Core Foundation stand-in, a Linux extension: appending to a file beside other
// programs that append to it too, and taking back the bytes of an append that failed part-way,
// shared by the writers of both plug-ins.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// A stretch of what the append wrote, as the file's offsets show it: from the end of the stretch
// before it (or the append's first byte) to `end`, and a digest of its bytes. Stretches end where
// a write ended and at every kCFFileAppendBlockBytes boundary of the file, where a disk that ran
// out of room stops keeping bytes.
struct CFFileAppendStretch {
  off_t end;
  uint64_t digest;
};

// The block a disk keeps or refuses whole: a full disk (a local one, or the one a share's server
// writes to) stops a file at one of its boundaries.
inline constexpr off_t kCFFileAppendBlockBytes = 4096;

// What an append wrote, as the file's offsets show it: each write through a descriptor opened
// with O_APPEND lands at the file's end as the disk has it then, and leaves the descriptor's
// offset where it ended, whatever another program appended before or after it.
struct CFFileAppendRun {
  // Where the append's first byte landed, and where its last write ended; -1 before anything was
  // written.
  off_t start = -1;
  off_t end = -1;
  // Every write began where the one before it ended: no byte of another program stands between
  // the append's first byte and `end`, as far as this machine was told.
  bool contiguous = true;
  // The append's bytes from `start` to `end`, a digest a stretch: what the take-back reads there
  // must be these, since a share's client may not know of bytes its server or another program put
  // there (a server-side appender, a log rotation that cut the file and wrote again).
  std::vector<CFFileAppendStretch> stretches;
};

// Writes the bytes at the file's end through `descriptor`, which was opened with O_APPEND,
// retrying short writes and interruptions, and records each write in `run`. Answers the bytes
// written; fewer than `count` with errno set when a write failed. FAT through fusefat takes a
// write at a file's end only once the file's last byte was read through the descriptor: where it
// refuses one (EPERM), that byte is read, if the descriptor may read, and the write made again.
size_t CFFileAppendWrite(int descriptor, const void *bytes, size_t count, CFFileAppendRun *run);

enum CFFileAppendTakeBack {
  // The file ends where it ended before the append: its bytes are gone.
  kCFFileAppendTakenBack,
  // Something else than the append's own bytes stands between the append's first byte and the
  // file's end (another program's, appended between its writes or after them, or written after a
  // cut), the file ends inside a block whose bytes cannot be told from another's, or the file was
  // cut short of where the append began: it is left as it is, since a cut would take their bytes.
  kCFFileAppendChangedMeanwhile,
  // The disk refused the cut, or to be read back: the append's bytes may stay.
  kCFFileAppendNotTakenBack,
};

// Cuts the file open at `descriptor` back to where the append's first byte landed, only while
// everything from there to the file's end reads back as the append's own bytes, its writes one
// after another and nothing after them. The file is read until a read answers nothing, never
// sized by what the disk's client shows; a descriptor that may not read is reopened to read. A
// disk that kept only the first of them (a full share that reports the rest lost at the close)
// ends at a block boundary in between and is cut back too. Whatever the writer still buffers must
// be dropped first. errno is set when the answer is kCFFileAppendNotTakenBack.
CFFileAppendTakeBack CFFileTakeBackAppend(int descriptor, const CFFileAppendRun &run);
