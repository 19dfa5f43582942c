// CFDictionary: values keyed by objects (or plain pointers), in insertion order.
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Keeps entries in a vector in insertion order, beside an index from key hash to vector position.
// A lookup takes the candidates with the key's hash and settles on one with sameKey. Ownership and
// comparison go through the callback tables each dictionary holds: put retains, forget releases,
// and a missing callback means plain pointers. The vector and the index must stay in step, so put
// extends both and remove rebuilds the index. Public changes pass through mutableDictionary, which
// answers null for a null or immutable dictionary, so those calls do nothing.
const void *retainObject(CFAllocatorRef, const void *value) {
  return CFRetain(value);
}
void releaseObject(CFAllocatorRef, const void *value) {
  CFRelease(value);
}
Boolean equalObjects(const void *first, const void *second) {
  return CFEqual(first, second);
}
CFHashCode hashObject(const void *value) {
  return CFHash(value);
}
// The copy belongs to the dictionary, which gives it back through releaseObject.
const void *copyString(CFAllocatorRef, const void *value) {
  return CFStringCreateCopy(nullptr, static_cast<CFStringRef>(value));
}

} // namespace

const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {
    0, retainObject, releaseObject, CFCopyDescription, equalObjects, hashObject};
// Only the stored key is a copy; lookups hash and compare the caller's string directly.
const CFDictionaryKeyCallBacks kCFCopyStringDictionaryKeyCallBacks = {
    0, copyString, releaseObject, CFCopyDescription, equalObjects, hashObject};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {
    0, retainObject, releaseObject, CFCopyDescription, equalObjects};

struct __CFDictionary final : CFRuntimeBase {
  // The callback tables are copied, so the caller's structs need not outlive the dictionary. A
  // null table becomes one with no callbacks.
  __CFDictionary(const CFDictionaryKeyCallBacks *keyCallBacks,
                 const CFDictionaryValueCallBacks *valueCallBacks, bool isMutable)
      : keyCallBacks(keyCallBacks ? *keyCallBacks : CFDictionaryKeyCallBacks{}),
        valueCallBacks(valueCallBacks ? *valueCallBacks : CFDictionaryValueCallBacks{}),
        isMutable(isMutable) {}
  ~__CFDictionary() override {
    for (const Entry &entry : entries)
      forget(entry);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDDictionary; }
  // Order does not matter: with equal counts, finding each entry's key in the other dictionary is
  // enough. Keys are looked up with the other dictionary's callbacks, values compared with this
  // one's.
  bool isEqual(const CFRuntimeBase &other) const override {
    const auto &dictionary = static_cast<const __CFDictionary &>(other);
    if (entries.size() != dictionary.entries.size())
      return false;
    for (const Entry &entry : entries) {
      const Entry *match = dictionary.find(entry.key);
      if (!match)
        return false;
      bool same = valueCallBacks.equal ? valueCallBacks.equal(entry.value, match->value)
                                       : entry.value == match->value;
      if (!same)
        return false;
    }
    return true;
  }
  // Equal dictionaries may differ in order, and their count is the same either way. Dictionaries
  // of equal size all collide, which costs speed but not correctness.
  CFHashCode hash() const override { return entries.size(); }
  std::string description() const override {
    std::string text = "{";
    for (const Entry &entry : entries) {
      text += describe(keyCallBacks.copyDescription, entry.key);
      text += " = ";
      text += describe(valueCallBacks.copyDescription, entry.value);
      text += "; ";
    }
    return text + "}";
  }

  struct Entry {
    const void *key;
    const void *value;
  };

  // The callback hands over a string that is owned here, so it is released once its text is copied
  // out.
  static std::string describe(CFDictionaryCopyDescriptionCallBack describer, const void *value) {
    if (!describer)
      return "<value>";
    CFStringRef text = describer(value);
    std::string result = cfinternal::utf8Of(text);
    CFRelease(text);
    return result;
  }
  // Equal keys must hash alike. A table with an equal callback but no hash would miss equal keys
  // at different addresses.
  CFHashCode hashOf(const void *key) const {
    return keyCallBacks.hash ? keyCallBacks.hash(key) : reinterpret_cast<CFHashCode>(key);
  }
  bool sameKey(const void *a, const void *b) const {
    return keyCallBacks.equal ? keyCallBacks.equal(a, b) : a == b;
  }
  // The result points into entries, so it holds only until the next put or remove.
  const Entry *find(const void *key) const {
    // Different keys can share a hash, so each candidate is still compared.
    auto [first, last] = index.equal_range(hashOf(key));
    for (auto it = first; it != last; ++it)
      if (sameKey(entries[it->second].key, key))
        return &entries[it->second];
    return nullptr;
  }
  void forget(const Entry &entry) const {
    if (keyCallBacks.release)
      keyCallBacks.release(nullptr, entry.key);
    if (valueCallBacks.release)
      valueCallBacks.release(nullptr, entry.value);
  }
  // Adds or replaces; replace and add say which of the two may happen.
  void put(const void *key, const void *value, bool replace, bool add) {
    const void *keptValue = nullptr;
    auto [first, last] = index.equal_range(hashOf(key));
    for (auto it = first; it != last; ++it) {
      Entry &entry = entries[it->second];
      if (sameKey(entry.key, key)) {
        // CFDictionaryAddValue arrives with replace false: the present value stays and nothing is
        // retained.
        if (!replace)
          return;
        // The new value is retained before the old one is released; setting the same object again
        // could otherwise destroy it in between. The stored key and its position stay as they
        // were.
        keptValue = valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
        const void *old = std::exchange(entry.value, keptValue);
        if (valueCallBacks.release)
          valueCallBacks.release(nullptr, old);
        return;
      }
    }
    if (!add)
      return;
    // What retain returns is stored, not the argument, since copyString returns another object.
    const void *keptKey = keyCallBacks.retain ? keyCallBacks.retain(nullptr, key) : key;
    keptValue = valueCallBacks.retain ? valueCallBacks.retain(nullptr, value) : value;
    // Must come before push_back: the size now is the position the new entry will take.
    index.emplace(hashOf(keptKey), entries.size());
    entries.push_back(Entry{keptKey, keptValue});
  }
  // Scans the entries instead of the index, as the index has to be rebuilt after a removal anyway.
  void remove(const void *key) {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (sameKey(entries[i].key, key)) {
        // The entry is copied out and released last, so the release callbacks run when entries and
        // index already agree, and the caller's key stays alive during the search even if the
        // dictionary held its last reference.
        Entry old = entries[i];
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
        rebuildIndex();
        forget(old);
        return;
      }
    }
  }
  // Erasing shifts later entries down: with position 1 of three removed, the entry at 2 moves to 1
  // and its old index value would be wrong.
  void rebuildIndex() {
    index.clear();
    for (size_t i = 0; i < entries.size(); ++i)
      index.emplace(hashOf(entries[i].key), i);
  }

  CFDictionaryKeyCallBacks keyCallBacks;
  CFDictionaryValueCallBacks valueCallBacks;
  // Insertion order, which the description and CFDictionaryGetKeysAndValues follow.
  std::vector<Entry> entries;
  // From key hash to position in entries, with one element for each entry.
  std::unordered_multimap<CFHashCode, size_t> index;
  // Checked by mutableDictionary before each public change; freezeDictionary clears it later.
  bool isMutable;
};

namespace {

__CFDictionary *mutableDictionary(CFMutableDictionaryRef dictionary) {
  return dictionary && dictionary->isMutable ? dictionary : nullptr;
}

// Goes through put, so the copy takes its own hold on each key and value with the source's
// callbacks.
__CFDictionary *copyOf(CFDictionaryRef dictionary, bool isMutable) {
  auto *copy = new __CFDictionary(
      dictionary ? &dictionary->keyCallBacks : &kCFTypeDictionaryKeyCallBacks,
      dictionary ? &dictionary->valueCallBacks : &kCFTypeDictionaryValueCallBacks, isMutable);
  if (dictionary)
    for (const auto &entry : dictionary->entries)
      copy->put(entry.key, entry.value, true, true);
  return copy;
}

} // namespace

// Returns the same object, not a copy, and leaves its references alone; public changes through
// older mutable pointers to it do nothing from then on.
CFDictionaryRef cfinternal::freezeDictionary(CFMutableDictionaryRef dictionary) {
  if (dictionary)
    dictionary->isMutable = false;
  return dictionary;
}

CFTypeID CFDictionaryGetTypeID() {
  return kCFRuntimeTypeIDDictionary;
}

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void **keys, const void **values,
                                   CFIndex count, const CFDictionaryKeyCallBacks *keyCallBacks,
                                   const CFDictionaryValueCallBacks *valueCallBacks) {
  auto *dictionary = new __CFDictionary(keyCallBacks, valueCallBacks, false);
  // When a key is repeated, the last value wins but the first key and its position stay. A null
  // keys or values array gives an empty dictionary.
  for (CFIndex i = 0; keys && values && i < count; ++i)
    dictionary->put(keys[i], values[i], true, true);
  return dictionary;
}

CFDictionaryRef CFDictionaryCreateCopy(CFAllocatorRef, CFDictionaryRef dictionary) {
  return dictionary ? copyOf(dictionary, false) : nullptr;
}

CFMutableDictionaryRef CFDictionaryCreateMutable(CFAllocatorRef, CFIndex,
                                                 const CFDictionaryKeyCallBacks *keyCallBacks,
                                                 const CFDictionaryValueCallBacks *valueCallBacks) {
  return new __CFDictionary(keyCallBacks, valueCallBacks, true);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef dictionary) {
  return dictionary ? static_cast<CFIndex>(dictionary->entries.size()) : 0;
}

// Null means a missing key or a stored null; CFDictionaryGetValueIfPresent tells them apart. The
// value is not retained for the caller.
const void *CFDictionaryGetValue(CFDictionaryRef dictionary, const void *key) {
  if (!dictionary)
    return nullptr;
  const auto *entry = dictionary->find(key);
  return entry ? entry->value : nullptr;
}

Boolean CFDictionaryGetValueIfPresent(CFDictionaryRef dictionary, const void *key,
                                      const void **value) {
  if (!dictionary)
    return false;
  const auto *entry = dictionary->find(key);
  // When the key is missing, the caller's variable is left untouched.
  if (entry && value)
    *value = entry->value;
  return entry != nullptr;
}

Boolean CFDictionaryContainsKey(CFDictionaryRef dictionary, const void *key) {
  return dictionary && dictionary->find(key) != nullptr;
}

// Each array given needs room for CFDictionaryGetCount elements; either may be null to skip it.
void CFDictionaryGetKeysAndValues(CFDictionaryRef dictionary, const void **keys,
                                  const void **values) {
  if (!dictionary)
    return;
  for (size_t i = 0; i < dictionary->entries.size(); ++i) {
    if (keys)
      keys[i] = dictionary->entries[i].key;
    if (values)
      values[i] = dictionary->entries[i].value;
  }
}

void CFDictionarySetValue(CFMutableDictionaryRef dictionary, const void *key, const void *value) {
  if (__CFDictionary *target = mutableDictionary(dictionary))
    target->put(key, value, true, true);
}

void CFDictionaryAddValue(CFMutableDictionaryRef dictionary, const void *key, const void *value) {
  if (__CFDictionary *target = mutableDictionary(dictionary))
    target->put(key, value, false, true);
}

void CFDictionaryRemoveValue(CFMutableDictionaryRef dictionary, const void *key) {
  if (__CFDictionary *target = mutableDictionary(dictionary))
    target->remove(key);
}
