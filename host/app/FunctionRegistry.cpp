// Registration bookkeeping of plug-in functions and script steps.
#include "host/app/FunctionRegistry.h"

#include <algorithm>
#include <strings.h>

namespace tbx_host {

namespace {

bool takesCount(const RegistryEntry &entry, int count) {
  return count >= entry.minimumParameters &&
         (entry.maximumParameters < 0 || count <= entry.maximumParameters);
}

// A second registration of a name by the same plug-in whose parameter counts the first does
// not take.
bool isOverload(const RegistryEntry &existing, const RegistryEntry &added) {
  if (existing.kind != RegistryEntry::Kind::Function || existing.pluginId != added.pluginId)
    return false;
  const int highest = added.maximumParameters < 0 ? 255 : added.maximumParameters;
  for (int count = added.minimumParameters; count <= highest; ++count) {
    if (takesCount(existing, count))
      return false;
  }
  return true;
}

} // namespace

HostErrorCode FunctionRegistry::add(RegistryEntry registration) {
  for (const auto &existing : registrations_) {
    if (existing.kind != registration.kind)
      continue;
    const bool sameName = strcasecmp(existing.name.c_str(), registration.name.c_str()) == 0;
    if ((sameName && !isOverload(existing, registration)) ||
        (existing.pluginId == registration.pluginId && existing.id == registration.id))
      return kHostErrorAlreadyRegistered;
  }
  registrations_.push_back(std::move(registration));
  return kHostNoError;
}

HostErrorCode FunctionRegistry::remove(RegistryEntry::Kind kind, uint32_t pluginId, int16_t id) {
  auto found = std::find_if(registrations_.begin(), registrations_.end(), [&](const auto &entry) {
    return entry.kind == kind && entry.pluginId == pluginId && entry.id == id;
  });
  if (found == registrations_.end())
    return kHostErrorFunctionMissing;
  registrations_.erase(found);
  return kHostNoError;
}

const RegistryEntry *FunctionRegistry::find(RegistryEntry::Kind kind,
                                            const std::string &name) const {
  for (const auto &entry : registrations_) {
    if (entry.kind == kind && strcasecmp(entry.name.c_str(), name.c_str()) == 0)
      return &entry;
  }
  return nullptr;
}

const RegistryEntry *FunctionRegistry::find(RegistryEntry::Kind kind, const std::string &name,
                                            int parameterCount) const {
  for (const auto &entry : registrations_) {
    if (entry.kind == kind && strcasecmp(entry.name.c_str(), name.c_str()) == 0 &&
        takesCount(entry, parameterCount))
      return &entry;
  }
  return find(kind, name);
}

} // namespace tbx_host
