// Reference counting, identity and the allocators shared by every counted object.
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRuntime.h>
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Both instances are namespace-level statics whose count starts at one, so they are made immortal:
// an extra CFRelease would otherwise run delete on an object that did not come from new.
class Allocator final : public CFRuntimeBase {
public:
  Allocator() { makeImmortal(); }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDAllocator; }
};

class Null final : public CFRuntimeBase {
public:
  Null() { makeImmortal(); }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDNull; }
  std::string description() const override { return "<null>"; }
};

const Allocator defaultAllocator;
const Allocator nullAllocator;
const Null nullObject;

std::atomic<CFTypeID> nextTypeID{kCFRuntimeTypeIDFirstRegistered};

} // namespace

const CFAllocatorRef kCFAllocatorDefault = nullptr;
// The cast to the base comes first because CFRuntimeObject turns a reference straight back into a
// CFRuntimeBase pointer, so the reference must hold the address of that base part.
const CFAllocatorRef kCFAllocatorSystemDefault =
    reinterpret_cast<CFAllocatorRef>(static_cast<const CFRuntimeBase *>(&defaultAllocator));
const CFAllocatorRef kCFAllocatorMalloc = kCFAllocatorSystemDefault;
const CFAllocatorRef kCFAllocatorNull =
    reinterpret_cast<CFAllocatorRef>(static_cast<const CFRuntimeBase *>(&nullAllocator));
const CFNullRef kCFNull =
    reinterpret_cast<CFNullRef>(static_cast<const CFRuntimeBase *>(&nullObject));

const double kCFCoreFoundationVersionNumber = 1675.129;

CFTypeID CFRuntimeRegisterTypeID() {
  // fetch_add returns the value before the addition: the first caller gets 64, the next 65, and
  // two threads cannot get the same one.
  return nextTypeID.fetch_add(1);
}

bool CFRuntimeIsMainThread() {
  // On Linux the first thread's kernel id equals the process id; other threads have ids of their
  // own.
  return syscall(SYS_gettid) == getpid();
}

bool CFRuntimeBase::retainIfAlive() const {
  if (immortal_.load(std::memory_order_relaxed))
    return true;
  CFIndex count = count_.load(std::memory_order_relaxed);
  // A failed exchange reloads count, so zero is tested again before the next try. A plain
  // increment could lift 0 back to 1 while the destructor is already running.
  while (count > 0)
    if (count_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
      return true;
  return false;
}

void CFRuntimeBase::retain() const {
  if (!immortal_.load(std::memory_order_relaxed))
    count_.fetch_add(1, std::memory_order_relaxed);
}

void CFRuntimeBase::release() const {
  if (immortal_.load(std::memory_order_relaxed))
    return;
  // fetch_sub returns the old count, so 1 marks the last reference. Acquire-release order lets the
  // destructor see what other threads wrote before releasing theirs.
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

CFIndex CFRuntimeBase::retainCount() const {
  if (immortal_.load(std::memory_order_relaxed))
    return 0x7fffffff;
  return count_.load(std::memory_order_relaxed);
}

std::string CFRuntimeBase::description() const {
  char text[64];
  std::snprintf(text, sizeof text, "<object %p of type %lu>", static_cast<const void *>(this),
                typeID());
  return text;
}

CFTypeRef CFRetain(CFTypeRef object) {
  if (object)
    CFRuntimeObject(object)->retain();
  return object;
}

void CFRelease(CFTypeRef object) {
  if (object)
    CFRuntimeObject(object)->release();
}

CFIndex CFGetRetainCount(CFTypeRef object) {
  return object ? CFRuntimeObject(object)->retainCount() : 0;
}

CFTypeID CFGetTypeID(CFTypeRef object) {
  return object ? CFRuntimeObject(object)->typeID() : 0;
}

Boolean CFEqual(CFTypeRef first, CFTypeRef second) {
  if (first == second)
    return true;
  if (!first || !second)
    return false;
  const CFRuntimeBase *a = CFRuntimeObject(first);
  const CFRuntimeBase *b = CFRuntimeObject(second);
  // Identifiers are compared first, so isEqual is handed an object with the same type identifier
  // as its own.
  return a->typeID() == b->typeID() && a->isEqual(*b);
}

CFHashCode CFHash(CFTypeRef object) {
  return object ? CFRuntimeObject(object)->hash() : 0;
}

CFStringRef CFCopyDescription(CFTypeRef object) {
  if (!object)
    return nullptr;
  return cfinternal::createStringFromUTF8(CFRuntimeObject(object)->description());
}

CFTypeID CFNullGetTypeID() {
  return kCFRuntimeTypeIDNull;
}
