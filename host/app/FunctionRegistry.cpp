// Registration bookkeeping of plug-in functions and script steps.
#include "host/app/FunctionRegistry.h"

#include <algorithm>
#include <iterator>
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

uint64_t identityOf(RegistryEntry::Kind kind, uint32_t pluginId, int16_t id) {
  return (uint64_t{kind == RegistryEntry::Kind::ScriptStep} << 48) | (uint64_t{pluginId} << 16) |
         static_cast<uint16_t>(id);
}

// FNV-1a over the name's bytes with ASCII letters in lower case, and the kind: names that
// sameName takes as equal have equal hashes.
uint64_t nameHashOf(RegistryEntry::Kind kind, const std::string &name) {
  uint64_t hash = 0xCBF29CE484222325ull ^ static_cast<uint64_t>(kind);
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    hash = (hash ^ ((byte >= 'A' && byte <= 'Z') ? byte + ('a' - 'A') : byte)) * 0x100000001B3ull;
  }
  return hash;
}

} // namespace

HostErrorCode FunctionRegistry::add(RegistryEntry registration) {
  const uint64_t identity = identityOf(registration.kind, registration.pluginId, registration.id);
  if (std::find(identities_.begin(), identities_.end(), identity) != identities_.end())
    return kHostErrorAlreadyRegistered;
  const uint64_t nameHash = nameHashOf(registration.kind, registration.name);
  for (auto at = std::find(nameHashes_.begin(), nameHashes_.end(), nameHash);
       at != nameHashes_.end(); at = std::find(at + 1, nameHashes_.end(), nameHash)) {
    const RegistryEntry &existing = *entries_[static_cast<size_t>(at - nameHashes_.begin())];
    if (existing.kind == registration.kind && sameName(existing.name, registration.name) &&
        !isOverload(existing, registration))
      return kHostErrorAlreadyRegistered;
  }
  // Room first, so that no push can fail once the entry is in.
  if (entries_.size() == entries_.capacity()) {
    const size_t capacity = std::max<size_t>(64, 2 * entries_.capacity());
    identities_.reserve(capacity);
    nameHashes_.reserve(capacity);
    entries_.reserve(capacity);
  }
  registrations_.push_back(std::move(registration));
  identities_.push_back(identity);
  nameHashes_.push_back(nameHash);
  entries_.push_back(std::prev(registrations_.end()));
  return kHostNoError;
}

HostErrorCode FunctionRegistry::remove(RegistryEntry::Kind kind, uint32_t pluginId, int16_t id) {
  const auto found =
      std::find(identities_.begin(), identities_.end(), identityOf(kind, pluginId, id));
  if (found == identities_.end())
    return kHostErrorFunctionMissing;
  const auto index = found - identities_.begin();
  registrations_.erase(entries_[static_cast<size_t>(index)]);
  identities_.erase(found);
  nameHashes_.erase(nameHashes_.begin() + index);
  entries_.erase(entries_.begin() + index);
  return kHostNoError;
}

const RegistryEntry *FunctionRegistry::find(RegistryEntry::Kind kind,
                                            const std::string &name) const {
  const uint64_t nameHash = nameHashOf(kind, name);
  for (auto at = std::find(nameHashes_.begin(), nameHashes_.end(), nameHash);
       at != nameHashes_.end(); at = std::find(at + 1, nameHashes_.end(), nameHash)) {
    const RegistryEntry &entry = *entries_[static_cast<size_t>(at - nameHashes_.begin())];
    if (entry.kind == kind && sameName(entry.name, name))
      return &entry;
  }
  return nullptr;
}

const RegistryEntry *FunctionRegistry::find(RegistryEntry::Kind kind, const std::string &name,
                                            int parameterCount) const {
  const uint64_t nameHash = nameHashOf(kind, name);
  const RegistryEntry *first = nullptr;
  for (auto at = std::find(nameHashes_.begin(), nameHashes_.end(), nameHash);
       at != nameHashes_.end(); at = std::find(at + 1, nameHashes_.end(), nameHash)) {
    const RegistryEntry &entry = *entries_[static_cast<size_t>(at - nameHashes_.begin())];
    if (entry.kind != kind || !sameName(entry.name, name))
      continue;
    if (takesCount(entry, parameterCount))
      return &entry;
    if (first == nullptr)
      first = &entry;
  }
  return first;
}

} // namespace tbx_host
