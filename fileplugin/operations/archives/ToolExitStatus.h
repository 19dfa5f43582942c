// The Mac OS codes that the exit statuses of Info-ZIP's tools are answered with, so that a failed
// run never answers a positive number that reads as a count.
#pragma once

#include <cstdint>

namespace varnel {

// unzip's own error codes: an archive it could not read in full (exit status 2), and a disk
// that filled while it wrote (exit status 50).
inline constexpr int32_t kUnzipArchiveError = -4282;
inline constexpr int32_t kUnzipDiskFullError = -4281;

// zip's exit status as a Mac OS code: memory -108, interrupted -128, nothing to archive -43,
// bad arguments -50, any other failure (a file it could not read, a write it could not make, a
// run a signal ended, 128 and the signal) -36; 0 stays 0.
int32_t zipExitStatusToOSErr(int32_t exitStatus);
// unzip's and zipinfo's exit status as a Mac OS code: an archive that cannot be read whole (or is
// none), and warnings of an entry left out, -4282; memory -108; no entry matched -43; bad
// arguments -50; a full disk -4281; interrupted -128; any other (a run a signal ended among them)
// -36; 0 stays 0.
int32_t unzipExitStatusToOSErr(int32_t exitStatus);

} // namespace varnel
