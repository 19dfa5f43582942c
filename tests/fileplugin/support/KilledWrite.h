// Kills a process in the middle of the file plug-in's writes, as a kill from outside would at that
// moment, through the write observer of its file access: the point is chosen by a byte count, not
// left to timing.
#pragma once

#include "fileplugin/core/FileAccess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <functional>

namespace tbx_test {

namespace killed_write {
inline uint64_t gKillAfter = 0;
inline void killWhenReached(uint64_t bytesWritten) {
  if (bytesWritten >= gKillAfter)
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
    work();
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

} // namespace tbx_test
