// Lets a test act just before or just after each renameat2 the code under test makes (an
// exchange, a rename that does not replace), as another user who may rename in the same folder
// could at that moment: the race is forced at one chosen point instead of left to timing. The
// program that links this library (or that has the rename peer seam preloaded, which links it) has
// its renameat2 calls go through it.
#pragma once

#include <functional>

namespace tbx_test {

// One renameat2 call: its folders, names and flags; `result` and `failure` (the errno) once it
// ran, with `after` set.
struct RenameCall {
  int fromFolder;
  const char *from;
  int toFolder;
  const char *to;
  unsigned flags;
  bool after;
  int result;
  int failure;
};

// Called before and after every renameat2 until cleared (an empty function); calls the hook makes
// itself are not reported to it.
void setRenameHook(std::function<void(const RenameCall &call)> hook);

} // namespace tbx_test
