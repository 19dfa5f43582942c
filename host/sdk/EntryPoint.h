// The frame every Tb_ entry point runs in: call counting, injected faults, and failures turned
// into the error record instead of exceptions.
#pragma once

#include "host/sdk/TbError.h"

#include <atomic>
#include <cassert>
#include <cstring>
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

// The calls of one entry point, shared by every place that runs it under that name. Kept for the
// life of the process, so a call site looks it up once and keeps the reference.
struct EntryPointCounter {
  explicit EntryPointCounter(const char *entryPointName) : name(entryPointName) {}
  const char *const name;
  std::atomic<uint64_t> calls{0};
};

EntryPointCounter &entryPointCounter(const char *entryPoint);

// Counts the call and answers false, with the error record filled, when an injected fault
// fires for it. Clears the error record otherwise. With no fault armed anywhere this is one
// relaxed increment and one load: no lock, no look-up.
bool beginEntryPoint(EntryPointCounter &counter, tbx::ErrorRecord *error);
void reportFailure(tbx::ErrorRecord *error, int32_t code, const char *entryPoint,
                   const std::string &detail);

// `body` is a lambda written at the call site: its type is unique to the site, so the counter
// found on the first call is the one of this site's entry point for every later call.
template <typename Body, typename Result = std::invoke_result_t<Body>>
Result runEntryPoint(const char *entryPoint, tbx::ErrorRecord *error, Body body,
                     Result fallback = Result()) {
  static EntryPointCounter &counter = entryPointCounter(entryPoint);
  assert(std::strcmp(counter.name, entryPoint) == 0);
  if (!beginEntryPoint(counter, error))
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
