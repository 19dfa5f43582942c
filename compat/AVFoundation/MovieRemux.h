// Copies every stream of a QuickTime-family movie packet for packet into a new QuickTime movie
// through libavformat, without its metadata items: the export session writes those itself.
#pragma once

#include <atomic>
#include <string>

namespace avfoundation {

// 0 on success; otherwise a negative libavformat error (AVERROR(errno) for a system failure).
// The output is created or truncated; it is left behind on failure for the caller to remove. A set
// cancel flag stops the copy with AVERROR_EXIT.
int remuxMovie(const std::string &sourcePath, const std::string &outputPath,
               const std::atomic<bool> &cancelled);

} // namespace avfoundation
