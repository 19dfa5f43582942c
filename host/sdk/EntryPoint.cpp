// Call counting, injected faults and error reporting for the Tb_ entry points.
#include "host/sdk/EntryPoint.h"

#include "host/sdk/FaultInjection.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using tbx_sdk::EntryPointCounter;

struct PendingFault {
  uint64_t failingCall; // the call count at which it fires
  int32_t code;
};

struct EntryPointRecord {
  explicit EntryPointRecord(std::string_view entryPoint)
      : name(entryPoint), counter(name.c_str()) {}
  const std::string name; // before the counter, which names the entry point with it
  EntryPointCounter counter;
  std::vector<PendingFault> faults;
};

// Guards the registry and every record's faults; the call counts are atomics of their own.
std::mutex &registryLock() {
  static std::mutex lock;
  return lock;
}

// Faults not fired yet, over every entry point: the one thing a call reads when none is armed.
std::atomic<size_t> armedFaultCount{0};

// Keyed by each record's own name; records, and the counters call sites keep references to,
// never move.
using Registry = std::unordered_map<std::string_view, std::unique_ptr<EntryPointRecord>>;

Registry &registry() {
  static Registry records;
  return records;
}

// The caller holds registryLock().
EntryPointRecord &recordOf(std::string_view entryPoint) {
  Registry &records = registry();
  auto found = records.find(entryPoint);
  if (found == records.end()) {
    auto record = std::make_unique<EntryPointRecord>(entryPoint);
    std::string_view key = record->name;
    found = records.emplace(key, std::move(record)).first;
  }
  return *found->second;
}

// The code of the fault that fires at call number `call`, taking it off the list, or 0.
int32_t takeFiringFault(const EntryPointCounter &counter, uint64_t call) {
  std::lock_guard<std::mutex> guard(registryLock());
  std::vector<PendingFault> &faults = recordOf(counter.name).faults;
  for (auto fault = faults.begin(); fault != faults.end(); ++fault) {
    if (fault->failingCall == call) {
      int32_t code = fault->code;
      faults.erase(fault);
      armedFaultCount.fetch_sub(1, std::memory_order_relaxed);
      return code;
    }
  }
  return 0;
}

} // namespace

namespace tbx_sdk {

void reportFailure(tbx::ErrorRecord *error, int32_t code, const char *entryPoint,
                   const std::string &detail) {
  if (error == nullptr)
    return;
  error->code = code;
  error->entryPoint = entryPoint;
  std::snprintf(error->detail, sizeof error->detail, "%s", detail.c_str());
}

EntryPointCounter &entryPointCounter(const char *entryPoint) {
  std::lock_guard<std::mutex> guard(registryLock());
  return recordOf(entryPoint).counter;
}

bool beginEntryPoint(EntryPointCounter &counter, tbx::ErrorRecord *error) {
  if (error != nullptr)
    *error = tbx::ErrorRecord();
  const uint64_t call = counter.calls.fetch_add(1, std::memory_order_relaxed) + 1;
  if (armedFaultCount.load(std::memory_order_acquire) == 0)
    return true;
  const int32_t faultCode = takeFiringFault(counter, call);
  if (faultCode == 0)
    return true;
  reportFailure(error, faultCode, counter.name, "injected fault");
  return false;
}

} // namespace tbx_sdk

namespace tbx_host {

void injectFault(std::string_view entryPoint, uint32_t callNumber, int32_t code) {
  if (callNumber == 0 ||
      (code != tbx::ErrorRecord::outOfMemory && code != tbx::ErrorRecord::general))
    throw std::invalid_argument(
        "injectFault: the call number must be at least 1 and the code 1 or 2");
  std::lock_guard<std::mutex> guard(registryLock());
  EntryPointRecord &record = recordOf(entryPoint);
  record.faults.push_back(
      {record.counter.calls.load(std::memory_order_relaxed) + callNumber, code});
  armedFaultCount.fetch_add(1, std::memory_order_release);
}

void clearFaults() {
  std::lock_guard<std::mutex> guard(registryLock());
  for (auto &entry : registry()) {
    armedFaultCount.fetch_sub(entry.second->faults.size(), std::memory_order_relaxed);
    entry.second->faults.clear();
  }
}

uint64_t entryPointCallCount(std::string_view entryPoint) {
  std::lock_guard<std::mutex> guard(registryLock());
  auto found = registry().find(entryPoint);
  return found == registry().end() ? 0
                                   : found->second->counter.calls.load(std::memory_order_relaxed);
}

} // namespace tbx_host
