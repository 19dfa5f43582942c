// The process-wide table of the paths that references name. A path is kept as its last name and
// the number of the path it lies in, so that a folder deep in a tree costs its own name, not the
// whole path again, and the folder of a walk's next level is numbered from its parent's number
// and its name alone.
#include "FileManagerInternal.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tbxfiles {

namespace {

// The name the root takes in the table: no name of a path's components can be it, so a path that
// begins at the root and one that begins with a name never share an entry.
constexpr std::string_view kRootName = "/";

struct PathEntry {
  UInt32 parent; // 0 for a path's first name
  UInt32 depth;  // the names above it
  std::string name;
};

struct EntryKey {
  UInt32 parent;
  std::string_view name; // the entry's own name, which the table never moves
  bool operator==(const EntryKey &) const = default;
};
struct EntryKeyHash {
  std::size_t operator()(const EntryKey &key) const {
    return std::hash<std::string_view>()(key.name) ^ (std::size_t{key.parent} * 0x9E3779B97F4A7C15);
  }
};

// References are plain values that callers copy and keep, so the paths they name live for the
// process: numbers are never taken back (a deque never moves what it holds).
std::mutex tableMutex;
std::deque<PathEntry> entries;
std::unordered_map<EntryKey, UInt32, EntryKeyHash> indexes;

const PathEntry &entryOf(UInt32 index) {
  return entries[index - 1];
}
bool isKept(UInt32 index) {
  return index != 0 && index <= entries.size();
}

// The number of a name in a folder's entry (0: a first name), made when `make`, else 0 when none.
UInt32 lookUp(UInt32 parent, std::string_view name, bool make) {
  if (const auto found = indexes.find({parent, name}); found != indexes.end())
    return found->second;
  if (!make)
    return 0;
  const UInt32 depth = parent == 0 ? 0 : entryOf(parent).depth + 1;
  entries.push_back({parent, depth, std::string(name)});
  const auto index = static_cast<UInt32>(entries.size());
  indexes.emplace(EntryKey{parent, entries.back().name}, index);
  return index;
}

// The entry of a whole path, name by name: "/" first for a path from the root, then every name
// between slashes, empty ones too, so that each text comes back exactly as it was given.
UInt32 indexOfText(std::string_view path, bool make) {
  UInt32 index = 0;
  std::size_t start = 0;
  if (path.starts_with('/')) {
    index = lookUp(0, kRootName, make);
    start = 1;
    if (path.size() == 1 || index == 0)
      return index;
  }
  for (;;) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    index = lookUp(index, path.substr(start, end - start), make);
    if (index == 0 || end == path.size())
      return index;
    start = end + 1;
  }
}

} // namespace

UInt32 indexOfPath(const std::string &path) {
  std::lock_guard lock(tableMutex);
  return indexOfText(path, true);
}

UInt32 keptIndexOfPath(const std::string &path) {
  std::lock_guard lock(tableMutex);
  return indexOfText(path, false);
}

UInt32 indexOfChild(UInt32 folderIndex, const std::string &name) {
  std::lock_guard lock(tableMutex);
  return isKept(folderIndex) ? lookUp(folderIndex, name, true) : 0;
}

UInt32 keptIndexOfChild(UInt32 folderIndex, const std::string &name) {
  std::lock_guard lock(tableMutex);
  return isKept(folderIndex) ? lookUp(folderIndex, name, false) : 0;
}

bool isKeptIndex(UInt32 index) {
  std::lock_guard lock(tableMutex);
  return isKept(index);
}

std::string pathOfIndex(UInt32 index) {
  std::lock_guard lock(tableMutex);
  if (!isKept(index))
    return std::string();
  std::vector<const PathEntry *> chain; // from the path's last name up to its first
  std::size_t length = 0;
  for (UInt32 at = index; at != 0; at = entryOf(at).parent) {
    chain.push_back(&entryOf(at));
    length += chain.back()->name.size() + 1;
  }
  std::string path;
  path.reserve(length);
  for (auto entry = chain.rbegin(); entry != chain.rend(); ++entry) {
    // Every name but the first follows a slash; the root's name is that slash.
    if (entry != chain.rbegin() && (*std::prev(entry))->name != kRootName)
      path.push_back('/');
    path += (*entry)->name;
  }
  return path;
}

std::vector<std::string> lastNamesOfIndex(UInt32 index, std::size_t count) {
  std::lock_guard lock(tableMutex);
  std::vector<std::string> names(count);
  for (std::size_t taken = 0; taken < count && isKept(index); ++taken) {
    names[count - 1 - taken] = entryOf(index).name;
    index = entryOf(index).parent;
  }
  return names;
}

bool pathLiesInside(UInt32 inner, UInt32 outer, std::size_t *depth) {
  std::lock_guard lock(tableMutex);
  if (!isKept(inner) || !isKept(outer) || entryOf(inner).depth < entryOf(outer).depth)
    return false;
  const std::size_t steps = entryOf(inner).depth - entryOf(outer).depth;
  UInt32 at = inner;
  for (std::size_t step = 0; step < steps; ++step)
    at = entryOf(at).parent;
  if (at != outer)
    return false;
  *depth = steps;
  return true;
}

} // namespace tbxfiles
