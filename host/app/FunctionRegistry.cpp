// Registration bookkeeping of plug-in functions and script steps.
#include "host/app/FunctionRegistry.h"

#include <algorithm>
#include <strings.h>

namespace tbx_host {

HostErrorCode FunctionRegistry::add(RegistryEntry registration) {
  for (const auto &existing : registrations_) {
    if (existing.kind != registration.kind)
      continue;
    if (strcasecmp(existing.name.c_str(), registration.name.c_str()) == 0 ||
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

} // namespace tbx_host
