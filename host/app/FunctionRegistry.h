// The functions and script steps that plug-ins registered with the host, found by name or id.
#pragma once

#include "host/app/CalculationValue.h"
#include "host/app/HostErrors.h"
#include "host/app/RegistryTextStore.h"

#include <cstdint>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tbx_host {

// Calls the plug-in's callback with the parameters and fills the result; returns the plug-in's
// error code. The name is the registration's, for what a failure says.
using PluginCallInvoker = std::function<HostErrorCode(
    int16_t id, const std::string &name, const std::vector<CalculationValue> &parameters,
    CalculationValue &result)>;

struct RegistryEntry {
  enum class Kind { Function, ScriptStep };
  Kind kind = Kind::Function;
  uint32_t pluginId = 0;
  int16_t id = 0;
  // The texts. The registry keeps its own copy of those of an entry it adds; a view taken from a
  // registered entry is good until the registry next adds or removes a registration.
  std::string_view name;
  std::string_view prototype; // functions
  std::string_view description;
  std::string_view definition; // script steps: the parameter XML
  int16_t minimumParameters = 0;
  int16_t maximumParameters = -1; // -1: no upper limit
  uint32_t flags = 0;
  PluginCallInvoker invoker;
};

class FunctionRegistry {
public:
  FunctionRegistry() = default;
  // The keys point into the entries: a registry moves whole, it is not copied.
  FunctionRegistry(const FunctionRegistry &) = delete;
  FunctionRegistry &operator=(const FunctionRegistry &) = delete;
  FunctionRegistry(FunctionRegistry &&) = default;
  FunctionRegistry &operator=(FunctionRegistry &&) = default;

  // Refuses (kHostErrorAlreadyRegistered) a name taken by another registration of the same
  // kind, or an id the plug-in already registered for that kind. A plug-in may register one
  // function name again under another id for parameter counts the first does not take (a
  // function with and without its optional parameter).
  HostErrorCode add(RegistryEntry registration);
  HostErrorCode remove(RegistryEntry::Kind kind, uint32_t pluginId, int16_t id);

  // Names are compared without regard to ASCII case, as the host's calculations do.
  const RegistryEntry *find(RegistryEntry::Kind kind, std::string_view name) const;
  // The registration of the name that takes that many parameters, else the first of the name.
  const RegistryEntry *find(RegistryEntry::Kind kind, std::string_view name,
                            int parameterCount) const;
  const std::list<RegistryEntry> &registrations() const { return registrations_; }

private:
  using Position = uint32_t; // 1 + the index in the arrays below; 0 marks an empty slot

  // The positions in a table whose keys may be the key, in the order the table holds them.
  template <typename Visit>
  void visitPositions(const std::vector<Position> &table, const std::vector<uint64_t> &keys,
                      uint64_t key, Visit visit) const;
  Position positionOfIdentity(uint64_t identity) const;
  // The first registration of the name and kind in registration order that `accept` takes.
  template <typename Accept>
  const RegistryEntry *firstOfName(RegistryEntry::Kind kind, std::string_view name,
                                   uint64_t nameHash, Accept accept) const;
  void insertPosition(std::vector<Position> &table, uint64_t key, Position position);
  // Points the entry's texts at copies in the store. When most of the store holds texts of
  // removed registrations, the live ones move to a new store first.
  void keepTexts(RegistryEntry &entry);
  // Drops the removed registrations from the arrays and makes the tables again, with room for
  // `adding` more.
  void rebuild(size_t adding);

  // In registration order. Every plug-in unregisters all of its entries at shutdown, each from
  // wherever it stands, which a list gives up without moving the entries behind it.
  std::list<RegistryEntry> registrations_;
  // One element per registration in registration order, a removed one included until the next
  // rebuild: kind, plug-in and id in one number (kRemovedIdentity once removed), the hash of
  // the kind and the name's letters in one case, and the entry.
  std::vector<uint64_t> identities_;
  std::vector<uint64_t> nameHashes_;
  std::vector<std::list<RegistryEntry>::iterator> entries_;
  // Open addressing with linear probing over the arrays' positions, by identity and by name
  // hash, at most half full: a look-up reads a slot or two instead of every registration.
  std::vector<Position> identityTable_;
  std::vector<Position> nameTable_;
  RegistryTextStore texts_;
  size_t liveTextBytes_ = 0; // the bytes of the registered entries' texts
};

} // namespace tbx_host
