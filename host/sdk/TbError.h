// The error record every SDK entry point fills, and the exceptions the tbx wrappers raise from it.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

#define TBX_API extern "C" __attribute__((visibility("default")))

namespace tbx {

// A 16-bit host error code (0 means no error); the numbers are the host's own.
typedef int16_t errcode;

// Host error codes the SDK itself answers with.
constexpr errcode kErrorNone = 0;
constexpr errcode kErrorCommandUnavailable = 3; // no host behind the SDK
constexpr errcode kErrorOutOfRange = 14;        // an index or position outside its object
constexpr errcode kErrorDivideByZero = 15;
constexpr errcode kErrorRequestedDataMissing = 10;
constexpr errcode kErrorFunctionAlreadyRegistered = 1210;
constexpr errcode kErrorCannotEvaluateNumber = 1218;

// What an entry point reports about its own failure (not a host error code): 0 none, 1 out of
// memory, 2 any other failure. `entryPoint` names the failing call, `detail` says on what.
struct ErrorRecord {
  enum : int32_t { none = 0, outOfMemory = 1, general = 2 };
  int32_t code = none;
  const char *entryPoint = nullptr;
  char detail[200] = {};

  // Raises the wrapper's exception for a failure: std::bad_alloc for code 1, GeneralError else.
  inline void check() const;
};

// The general failure of an SDK call, raised by the tbx wrappers.
class __attribute__((visibility("default"))) GeneralError : public std::runtime_error {
public:
  GeneralError(int32_t code, const std::string &what) : std::runtime_error(what), code_(code) {}
  int32_t code() const { return code_; }

private:
  int32_t code_;
};

inline void ErrorRecord::check() const {
  if (code == none)
    return;
  if (code == outOfMemory)
    throw std::bad_alloc();
  std::string what = entryPoint ? entryPoint : "SDK call";
  what += " failed";
  if (detail[0]) {
    what += ": ";
    what += detail;
  }
  throw GeneralError(code, what);
}

namespace detail {
// Runs one entry point with a fresh error record and raises what it reports.
template <typename Function> inline auto checked(Function function) {
  ErrorRecord error;
  if constexpr (std::is_void_v<decltype(function(error))>) {
    function(error);
    error.check();
  } else {
    auto result = function(error);
    error.check();
    return result;
  }
}
} // namespace detail

} // namespace tbx
