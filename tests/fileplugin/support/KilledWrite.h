// Kills a process in the middle of the file plug-in's writes, as a kill from outside would at that
// moment, through the write observer of its file access and the replacement's observer of the
// copy into a file that keeps its identity: the point is chosen by a byte count, not left to
// timing.
#pragma once

#include "fileplugin/core/FileAccess.h"

#include <CoreServices/WholeFileWriter.h>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>

namespace tbx_test {

namespace killed_write {
inline uint64_t gKillAfter = 0;
inline uint64_t gWritten = 0;
inline void killWhenReached(uint64_t bytesWritten) {
  gWritten = bytesWritten;
  if (bytesWritten >= gKillAfter)
    raise(SIGKILL);
}
// The bytes copied into the file count after those the plug-in wrote.
inline void killWhenCopied(TBXReplacementStep step, uint64_t copied) {
  if (step == TBXReplacementStep::copiedIntoFile && gWritten + copied >= gKillAfter)
    raise(SIGKILL);
}
} // namespace killed_write

// Runs the work in a child process that is killed once the plug-in's writes together have
// written `bytes` bytes. True when the child died by that kill (and not by finishing first).
inline bool runKilledAfterWrittenBytes(uint64_t bytes, const std::function<void()> &work) {
  const pid_t child = fork();
  if (child < 0)
    return false;
  if (child == 0) {
    killed_write::gKillAfter = bytes;
    varnel::observeDataWrites(killed_write::killWhenReached);
    TBXObserveFileReplacements(killed_write::killWhenCopied);
    work();
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace tbx_test
