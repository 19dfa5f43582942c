// CFArray: ordered collections whose callbacks decide how values are kept.
#include <CoreFoundation/CFArray.h>

#include "CFInternal.h"

#include <utility>
#include <vector>

namespace {

// Implements arrays as a vector of untyped pointers plus a copy of the callbacks that retain,
// release, compare and describe them. Values are stored through keep() and given up through
// forget(), so each stored reference is balanced when it is removed or the array is destroyed.
// Mutable and immutable arrays share one type and differ by a flag, which the mutating functions
// check before they touch anything.
const void *retainObject(CFAllocatorRef, const void *value) {
  return CFRetain(value);
}
void releaseObject(CFAllocatorRef, const void *value) {
  CFRelease(value);
}
Boolean equalObjects(const void *first, const void *second) {
  return CFEqual(first, second);
}

} // namespace

const CFArrayCallBacks kCFTypeArrayCallBacks = {0, retainObject, releaseObject, CFCopyDescription,
                                                equalObjects};

struct __CFArray final : CFRuntimeBase {
  // A null table becomes one with every callback null, which keep, forget and same treat as plain
  // pointer handling.
  __CFArray(const CFArrayCallBacks *callBacks, bool isMutable)
      : callBacks(callBacks ? *callBacks : CFArrayCallBacks{}), isMutable(isMutable) {}
  ~__CFArray() override {
    for (const void *value : values)
      forget(value);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDArray; }
  // The cast is unchecked, so other must be an array. Elements are compared with this array's
  // equal callback, not the other's.
  bool isEqual(const CFRuntimeBase &other) const override {
    const auto &array = static_cast<const __CFArray &>(other);
    if (values.size() != array.values.size())
      return false;
    for (size_t i = 0; i < values.size(); ++i)
      if (!same(values[i], array.values[i]))
        return false;
    return true;
  }
  // Equal arrays have equal counts, so the count satisfies the rule that equal objects hash alike.
  // It changes when a mutable array grows or shrinks.
  CFHashCode hash() const override { return values.size(); }
  std::string description() const override {
    std::string text = "(";
    for (size_t i = 0; i < values.size(); ++i) {
      if (i)
        text += ", ";
      text += callBacks.copyDescription ? describe(values[i]) : "<value>";
    }
    return text + ")";
  }

  // Stores what the retain callback returns, which need not be the pointer passed in.
  const void *keep(const void *value) const {
    return callBacks.retain ? callBacks.retain(nullptr, value) : value;
  }
  void forget(const void *value) const {
    if (callBacks.release)
      callBacks.release(nullptr, value);
  }
  bool same(const void *a, const void *b) const {
    return callBacks.equal ? callBacks.equal(a, b) : a == b;
  }
  // The callback hands over a string this method owns, so it is released once its text is copied.
  // Call only when copyDescription is set.
  std::string describe(const void *value) const {
    CFStringRef text = callBacks.copyDescription(value);
    std::string result = cfinternal::utf8Of(text);
    CFRelease(text);
    return result;
  }

  CFArrayCallBacks callBacks;
  std::vector<const void *> values;
  bool isMutable;
};

namespace {

// Gives null for a null or immutable array, which turns the mutating functions into no-ops.
__CFArray *mutableArray(CFMutableArrayRef array) {
  return array && array->isMutable ? array : nullptr;
}

// The end may equal the count: with 3 values, location 1 and length 2 pass, while length 3 fails.
bool validRange(CFArrayRef array, CFRange range) {
  return array && range.location >= 0 && range.length >= 0 &&
         static_cast<size_t>(range.location + range.length) <= array->values.size();
}

} // namespace

CFTypeID CFArrayGetTypeID() {
  return kCFRuntimeTypeIDArray;
}

CFArrayRef CFArrayCreate(CFAllocatorRef, const void **values, CFIndex count,
                         const CFArrayCallBacks *callBacks) {
  auto *array = new __CFArray(callBacks, false);
  // A null values pointer gives an empty array whatever the count says.
  for (CFIndex i = 0; values && i < count; ++i)
    array->values.push_back(array->keep(values[i]));
  return array;
}

// Freezes the same object without copying, so appends through the old mutable pointer do nothing
// from then on.
CFArrayRef cfinternal::freezeArray(CFMutableArrayRef array) {
  if (array)
    array->isMutable = false;
  return array;
}

CFArrayRef CFArrayCreateCopy(CFAllocatorRef, CFArrayRef array) {
  if (!array)
    return nullptr;
  // Takes over the source's callbacks and keeps each value again, so the copy outlives the source.
  // It is immutable even when the source is not.
  auto *copy = new __CFArray(&array->callBacks, false);
  for (const void *value : array->values)
    copy->values.push_back(copy->keep(value));
  return copy;
}

CFMutableArrayRef CFArrayCreateMutable(CFAllocatorRef, CFIndex, const CFArrayCallBacks *callBacks) {
  return new __CFArray(callBacks, true);
}

CFIndex CFArrayGetCount(CFArrayRef array) {
  return array ? static_cast<CFIndex>(array->values.size()) : 0;
}

// The value is borrowed: the array keeps its reference and the caller gets none.
const void *CFArrayGetValueAtIndex(CFArrayRef array, CFIndex index) {
  if (!array || index < 0 || static_cast<size_t>(index) >= array->values.size())
    return nullptr;
  return array->values[static_cast<size_t>(index)];
}

CFIndex CFArrayGetFirstIndexOfValue(CFArrayRef array, CFRange range, const void *value) {
  if (!validRange(array, range))
    return kCFNotFound;
  // The index returned counts from the start of the array, not from the start of the range.
  for (CFIndex i = range.location; i < range.location + range.length; ++i)
    if (array->same(array->values[static_cast<size_t>(i)], value))
      return i;
  return kCFNotFound;
}

Boolean CFArrayContainsValue(CFArrayRef array, CFRange range, const void *value) {
  return CFArrayGetFirstIndexOfValue(array, range, value) != kCFNotFound;
}

void CFArrayAppendValue(CFMutableArrayRef array, const void *value) {
  if (__CFArray *target = mutableArray(array))
    target->values.push_back(target->keep(value));
}

void CFArrayInsertValueAtIndex(CFMutableArrayRef array, CFIndex index, const void *value) {
  __CFArray *target = mutableArray(array);
  // An index equal to the count appends.
  if (target && index >= 0 && static_cast<size_t>(index) <= target->values.size())
    target->values.insert(target->values.begin() + index, target->keep(value));
}

void CFArrayRemoveValueAtIndex(CFMutableArrayRef array, CFIndex index) {
  __CFArray *target = mutableArray(array);
  if (!target || index < 0 || static_cast<size_t>(index) >= target->values.size())
    return;
  // Erased before it is released, so code run by the release callback no longer finds the value in
  // the array.
  const void *old = target->values[static_cast<size_t>(index)];
  target->values.erase(target->values.begin() + index);
  target->forget(old);
}
