// The result codes the companion bundle answers: negative Mac OS error numbers and the file
// plug-in's own codes, never positive Cocoa error numbers.
#pragma once

#include <cstdint>

namespace vn7 {

inline constexpr int32_t kNoError = 0;
inline constexpr int32_t kMissingArgumentError = -50; // also an unknown request code
inline constexpr int32_t kNoFileURLError = -43;       // the path gives no file URL
inline constexpr int32_t kOutOfMemoryError = -108;    // also: the drop-zone view cannot be made
inline constexpr int32_t kNotAvailableError = -4221;  // the plug-in's "not available"
inline constexpr int32_t kNoHostViewError = -5600;    // no host view to carry the drop zone

} // namespace vn7
