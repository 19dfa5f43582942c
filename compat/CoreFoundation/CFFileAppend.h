// Part of the Core Foundation stand-in, a Linux extension: appending to a file beside other
// programs that append to it too, and taking back the bytes of an append that failed part-way,
// shared by the writers of both plug-ins.
#pragma once

#include <sys/types.h>

#include <cstddef>

// What an append wrote, as the file's offsets show it: each write through a descriptor opened
// with O_APPEND lands at the file's end as the disk has it then, and leaves the descriptor's
// offset where it ended, whatever another program appended before or after it.
struct CFFileAppendRun {
  // Where the append's first byte landed, and where its last write ended; -1 before anything was
  // written.
  off_t start = -1;
  off_t end = -1;
  // Every write began where the one before it ended: no byte of another program stands between
  // the append's first byte and `end`.
  bool contiguous = true;
};

// Writes the bytes at the file's end through `descriptor`, which was opened (or set) with
// O_APPEND, retrying short writes and interruptions, and records each write in `run`. Answers the
// bytes written; fewer than `count` with errno set when a write failed. FAT through fusefat
// takes a write at a file's end only once the file's last byte was read through the descriptor:
// where it refuses one (EPERM), that byte is read, if the descriptor may read, and the write made
// again.
size_t CFFileAppendWrite(int descriptor, const void *bytes, size_t count, CFFileAppendRun *run);

enum CFFileAppendTakeBack {
  // The file ends where it ended before the append: its bytes are gone.
  kCFFileAppendTakenBack,
  // Another program's bytes stand between the append's first byte and the file's end (appended
  // between its writes or after them), or the file was cut short of where the append began: it is
  // left as it is, since a cut would take their bytes too.
  kCFFileAppendChangedMeanwhile,
  // The disk refused the cut (or to tell the file's size): the append's bytes may stay.
  kCFFileAppendNotTakenBack,
};

// Cuts the file open at `descriptor` back to where the append's first byte landed, only while
// everything from there to the file's end is the append's own bytes: its writes one after another
// and nothing after them. A disk that kept only the first of them (a full share that reports the
// rest lost at the close) ends in between and is cut back too. Whatever the writer still buffers
// must be dropped first. errno is set when the answer is kCFFileAppendNotTakenBack.
CFFileAppendTakeBack CFFileTakeBackAppend(int descriptor, const CFFileAppendRun &run);
