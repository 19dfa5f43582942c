// Part of the Core Foundation stand-in, a Linux extension: taking back the bytes of an append
// that failed part-way, shared by the writers of both plug-ins.
#pragma once

#include <sys/types.h>

enum CFFileAppendTakeBack {
  // The file ends where it ended before the append: its bytes are gone.
  kCFFileAppendTakenBack,
  // The file ends past where the append's writes ended, or short of where they began (another
  // program appended to it, or cut it, meanwhile): it is left as it is, since a cut would take
  // their bytes too.
  kCFFileAppendChangedMeanwhile,
  // The disk refused the cut (or to tell the file's size): the append's bytes may stay.
  kCFFileAppendNotTakenBack,
};

// Cuts the file open at `descriptor` back to `start`, the offset where the append's first write
// began, only while the file ends no further than its writes ended (at the descriptor's offset,
// which each write moved past what it wrote: the append's writes go one after another from
// `start`, on a descriptor opened without O_APPEND) and no shorter than where they began; a disk
// that kept only the first of them ends in between. Whatever the writer still buffers must be
// dropped first.
// errno is set when the answer is kCFFileAppendNotTakenBack.
CFFileAppendTakeBack CFFileTakeBackAppend(int descriptor, off_t start);
