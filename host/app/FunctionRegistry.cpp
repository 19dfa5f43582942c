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

// Names equal without regard to ASCII case; texts of other lengths are not compared.
bool sameName(const std::string &first, const std::string &second) {
  return first.size() == second.size() && strcasecmp(first.c_str(), second.c_str()) == 0;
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
    if ((sameName(existing.name, registration.name) && !isOverload(existing, registration)) ||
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
    if (entry.kind == kind && sameName(entry.name, name))
      return &entry;
  }
  return nullptr;
}

const RegistryEntry *FunctionRegistry::find(RegistryEntry::Kind kind, const std::string &name,
                                            int parameterCount) const {
  for (const auto &entry : registrations_) {
    if (entry.kind == kind && sameName(entry.name, name) && takesCount(entry, parameterCount))
      return &entry;
  }
  return find(kind, name);
}

} // namespace tbx_host
