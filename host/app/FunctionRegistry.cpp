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
bool sameName(std::string_view first, std::string_view second) {
  return first.size() == second.size() &&
         strncasecmp(first.data(), second.data(), first.size()) == 0;
}

size_t textBytesOf(const RegistryEntry &entry) {
  return entry.name.size() + entry.prototype.size() + entry.description.size() +
         entry.definition.size();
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
uint64_t nameHashOf(RegistryEntry::Kind kind, std::string_view name) {
  uint64_t hash = 0xCBF29CE484222325ull ^ static_cast<uint64_t>(kind);
  for (const char character : name) {
    const auto byte = static_cast<unsigned char>(character);
    const unsigned lowered =
        byte | (static_cast<unsigned>(static_cast<unsigned>(byte - 'A') < 26u) << 5);
    hash = (hash ^ lowered) * 0x100000001B3ull;
  }
  return hash;
}

constexpr uint64_t kRemovedIdentity = ~uint64_t{0};
constexpr size_t kSmallestTable = 64;
// Texts of removed registrations are dropped with the store they lie in once they outweigh the
// live ones and this much besides.
constexpr size_t kDeadTextAllowance = 65536;

// The slot a key starts probing at: the key's high bits after a multiplication that spreads
// every bit of the key over them.
size_t startSlot(uint64_t key, size_t tableSize) {
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (tableSize - 1);
}

} // namespace

template <typename Visit>
void FunctionRegistry::visitPositions(const std::vector<Position> &table,
                                      const std::vector<uint64_t> &keys, uint64_t key,
                                      Visit visit) const {
  if (table.empty())
    return;
  const size_t mask = table.size() - 1;
  for (size_t slot = startSlot(key, table.size()); table[slot] != 0; slot = (slot + 1) & mask) {
    const Position position = table[slot];
    if (keys[position - 1] == key && identities_[position - 1] != kRemovedIdentity)
      visit(position);
  }
}

FunctionRegistry::Position FunctionRegistry::positionOfIdentity(uint64_t identity) const {
  Position found = 0;
  visitPositions(identityTable_, identities_, identity,
                 [&](Position position) { found = position; });
  return found;
}

template <typename Accept>
const RegistryEntry *FunctionRegistry::firstOfName(RegistryEntry::Kind kind, std::string_view name,
                                                   uint64_t nameHash, Accept accept) const {
  Position first = 0;
  visitPositions(nameTable_, nameHashes_, nameHash, [&](Position position) {
    const RegistryEntry &entry = *entries_[position - 1];
    if ((first == 0 || position < first) && entry.kind == kind && sameName(entry.name, name) &&
        accept(entry))
      first = position;
  });
  return first == 0 ? nullptr : &*entries_[first - 1];
}

void FunctionRegistry::insertPosition(std::vector<Position> &table, uint64_t key,
                                      Position position) {
  const size_t mask = table.size() - 1;
  size_t slot = startSlot(key, table.size());
  while (table[slot] != 0)
    slot = (slot + 1) & mask;
  table[slot] = position;
}

void FunctionRegistry::rebuild(size_t adding) {
  const size_t live = registrations_.size();
  size_t tableSize = kSmallestTable;
  while (tableSize < 2 * (live + adding))
    tableSize *= 2;
  // Room for every position the tables take before the next rebuild, so that adding an entry
  // never grows the arrays.
  std::vector<uint64_t> identities;
  std::vector<uint64_t> nameHashes;
  std::vector<std::list<RegistryEntry>::iterator> entries;
  identities.reserve(tableSize / 2);
  nameHashes.reserve(tableSize / 2);
  entries.reserve(tableSize / 2);
  for (size_t index = 0; index < identities_.size(); ++index) {
    if (identities_[index] == kRemovedIdentity)
      continue;
    identities.push_back(identities_[index]);
    nameHashes.push_back(nameHashes_[index]);
    entries.push_back(entries_[index]);
  }
  std::vector<Position> identityTable(tableSize, 0);
  std::vector<Position> nameTable(tableSize, 0);
  identities_.swap(identities);
  nameHashes_.swap(nameHashes);
  entries_.swap(entries);
  identityTable_.swap(identityTable);
  nameTable_.swap(nameTable);
  for (size_t index = 0; index < identities_.size(); ++index) {
    const auto position = static_cast<Position>(index + 1);
    insertPosition(identityTable_, identities_[index], position);
    insertPosition(nameTable_, nameHashes_[index], position);
  }
}

void FunctionRegistry::keepTexts(RegistryEntry &entry) {
  const size_t adding = textBytesOf(entry);
  if (texts_.keptBytes() > 2 * (liveTextBytes_ + adding) + kDeadTextAllowance) {
    // Own copies first: the entry's texts may lie in the store that goes.
    const std::string name(entry.name), prototype(entry.prototype), description(entry.description),
        definition(entry.definition);
    RegistryTextStore kept;
    for (RegistryEntry &live : registrations_) {
      live.name = kept.keep(live.name);
      live.prototype = kept.keep(live.prototype);
      live.description = kept.keep(live.description);
      live.definition = kept.keep(live.definition);
    }
    texts_ = std::move(kept);
    entry.name = texts_.keep(name);
    entry.prototype = texts_.keep(prototype);
    entry.description = texts_.keep(description);
    entry.definition = texts_.keep(definition);
  } else {
    entry.name = texts_.keep(entry.name);
    entry.prototype = texts_.keep(entry.prototype);
    entry.description = texts_.keep(entry.description);
    entry.definition = texts_.keep(entry.definition);
  }
  liveTextBytes_ += adding;
}

HostErrorCode FunctionRegistry::add(RegistryEntry registration) {
  const uint64_t identity = identityOf(registration.kind, registration.pluginId, registration.id);
  if (positionOfIdentity(identity) != 0)
    return kHostErrorAlreadyRegistered;
  const uint64_t nameHash = nameHashOf(registration.kind, registration.name);
  if (firstOfName(registration.kind, registration.name, nameHash,
                  [&](const RegistryEntry &existing) {
                    return !isOverload(existing, registration);
                  }) != nullptr)
    return kHostErrorAlreadyRegistered;
  // Every position ever handed out keeps its slots until a rebuild, so the tables stay at most
  // half full of them; room first, so that nothing can fail once the entry is in.
  if (2 * (identities_.size() + 1) > identityTable_.size())
    rebuild(std::max<size_t>(16, registrations_.size()));
  keepTexts(registration);
  registrations_.push_back(std::move(registration));
  identities_.push_back(identity);
  nameHashes_.push_back(nameHash);
  entries_.push_back(std::prev(registrations_.end()));
  const auto position = static_cast<Position>(identities_.size());
  insertPosition(identityTable_, identity, position);
  insertPosition(nameTable_, nameHash, position);
  return kHostNoError;
}

HostErrorCode FunctionRegistry::remove(RegistryEntry::Kind kind, uint32_t pluginId, int16_t id) {
  const Position position = positionOfIdentity(identityOf(kind, pluginId, id));
  if (position == 0)
    return kHostErrorFunctionMissing;
  liveTextBytes_ -= textBytesOf(*entries_[position - 1]);
  registrations_.erase(entries_[position - 1]);
  // The last registration gone (every plug-in shut down), its texts go with their store.
  if (registrations_.empty())
    texts_ = RegistryTextStore();
  // The slots stay, so that the probes through them go on finding what lies behind.
  identities_[position - 1] = kRemovedIdentity;
  return kHostNoError;
}

const RegistryEntry *FunctionRegistry::find(RegistryEntry::Kind kind,
                                            std::string_view name) const {
  return firstOfName(kind, name, nameHashOf(kind, name),
                     [](const RegistryEntry &) { return true; });
}

const RegistryEntry *FunctionRegistry::find(RegistryEntry::Kind kind, std::string_view name,
                                            int parameterCount) const {
  if (const RegistryEntry *taking =
          firstOfName(kind, name, nameHashOf(kind, name), [&](const RegistryEntry &entry) {
            return takesCount(entry, parameterCount);
          }))
    return taking;
  return find(kind, name);
}

} // namespace tbx_host
