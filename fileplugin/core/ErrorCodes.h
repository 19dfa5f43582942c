// The error numbers that the file plug-in's shared utilities report, with their Mac OS values.
#pragma once

#include <cstdint>

namespace varnel {

// Mac OS error codes.
inline constexpr int32_t kParameterError = -50;        // paramErr
inline constexpr int32_t kOutOfMemoryError = -108;     // memFullErr
inline constexpr int32_t kBufferTooSmallError = -207;  // a copy that does not fit its buffer
inline constexpr int32_t kConversionEmptyError = -302; // bytes that decoded to no text

// The plug-in's own codes.
inline constexpr int32_t kMissingCFStringError = -4176;
inline constexpr int32_t kDateTooLateError = -4241;  // 5 February 2040 or later
inline constexpr int32_t kDateTooEarlyError = -4245; // before 1 January 1904
inline constexpr int32_t kInvalidUtf8Error = -4280;

} // namespace varnel
