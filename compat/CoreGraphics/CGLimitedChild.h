// Linux only, not of the platform: work on outside data (a PostScript program, a PDF page) run in
// a child process under a time and a memory limit, so that it can neither hang, exhaust nor take
// over the process that asked.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>

namespace tbx_cg {

struct ChildLimits {
  std::chrono::milliseconds time;
  // Address space the child may take beyond what this process holds when it starts: an allocation
  // past it fails in the child (0: no such limit).
  size_t addressSpaceBytes = 0;
  // Memory the child may have in use beyond what it starts with: it is ended once it has more,
  // watched every few milliseconds (0: no such limit). For work whose libraries pass over an
  // allocation that fails rather than fail themselves, so that a failure must not happen inside.
  size_t residentBytes = 0;
};

// Runs the work in a child process that dies with its parent and writes no core file; its answer
// (0 for success) is the child's exit status. True when the child ended within the limits with
// 0; a child that passes the time or the resident limit is killed. What the work makes stays in
// the child: answers go through shared memory or files. The caller loads the libraries the work
// needs first.
bool runInLimitedChild(const ChildLimits &limits, const std::function<int()> &work);

} // namespace tbx_cg
