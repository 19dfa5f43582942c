// Call counting, injected faults and error reporting for the Tb_ entry points.
#include "host/sdk/EntryPoint.h"

#include "host/sdk/FaultInjection.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

struct PendingFault {
  uint64_t failingCall; // the call count at which it fires
  int32_t code;
};

struct EntryPointRecord {
  uint64_t calls = 0;
  std::vector<PendingFault> faults;
};

std::mutex &registryLock() {
  static std::mutex lock;
  return lock;
}

// Looked up by name without building a string on every call.
struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

using Registry = std::unordered_map<std::string, EntryPointRecord, NameHash, std::equal_to<>>;

Registry &registry() {
  static Registry records;
  return records;
}

EntryPointRecord &recordOf(std::string_view entryPoint) {
  Registry &records = registry();
  auto found = records.find(entryPoint);
  if (found == records.end())
    found = records.emplace(std::string(entryPoint), EntryPointRecord()).first;
  return found->second;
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

bool beginEntryPoint(const char *entryPoint, tbx::ErrorRecord *error) {
  if (error != nullptr)
    *error = tbx::ErrorRecord();
  int32_t faultCode = 0;
  {
    std::lock_guard<std::mutex> guard(registryLock());
    EntryPointRecord &record = recordOf(entryPoint);
    ++record.calls;
    for (auto fault = record.faults.begin(); fault != record.faults.end(); ++fault) {
      if (fault->failingCall == record.calls) {
        faultCode = fault->code;
        record.faults.erase(fault);
        break;
      }
    }
  }
  if (faultCode == 0)
    return true;
  reportFailure(error, faultCode, entryPoint, "injected fault");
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
  record.faults.push_back({record.calls + callNumber, code});
}

void clearFaults() {
  std::lock_guard<std::mutex> guard(registryLock());
  for (auto &entry : registry())
    entry.second.faults.clear();
}

uint64_t entryPointCallCount(std::string_view entryPoint) {
  std::lock_guard<std::mutex> guard(registryLock());
  auto found = registry().find(entryPoint);
  return found == registry().end() ? 0 : found->second.calls;
}

} // namespace tbx_host
