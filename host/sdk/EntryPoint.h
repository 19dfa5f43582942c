// The frame every Tb_ entry point runs in: call counting, injected faults, and failures turned
// into the error record instead of exceptions.
#pragma once

#include "host/sdk/TbError.h"

#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace tbx_sdk {

// A general failure of an entry point, with what failed on what.
class EntryFailure : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Counts the call and answers false, with the error record filled, when an injected fault
// fires for it. Clears the error record otherwise.
bool beginEntryPoint(const char *entryPoint, tbx::ErrorRecord *error);
void reportFailure(tbx::ErrorRecord *error, int32_t code, const char *entryPoint,
                   const std::string &detail);

template <typename Body, typename Result = std::invoke_result_t<Body>>
Result runEntryPoint(const char *entryPoint, tbx::ErrorRecord *error, Body body,
                     Result fallback = Result()) {
  if (!beginEntryPoint(entryPoint, error))
    return fallback;
  try {
    return body();
  } catch (const std::bad_alloc &) {
    reportFailure(error, tbx::ErrorRecord::outOfMemory, entryPoint, "out of memory");
  } catch (const std::exception &failure) {
    reportFailure(error, tbx::ErrorRecord::general, entryPoint, failure.what());
  } catch (...) {
    reportFailure(error, tbx::ErrorRecord::general, entryPoint, "unexpected failure");
  }
  return fallback;
}

template <typename Body>
void runVoidEntryPoint(const char *entryPoint, tbx::ErrorRecord *error, Body body) {
  runEntryPoint(entryPoint, error, [&] {
    body();
    return true;
  });
}

// The object an entry point was given, or a failure naming what is missing.
template <typename Pointer> inline Pointer required(Pointer pointer, const char *what) {
  if (pointer == nullptr)
    throw EntryFailure(std::string("no ") + what + " given");
  return pointer;
}

} // namespace tbx_sdk
