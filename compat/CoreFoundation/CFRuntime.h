// Part of the Core Foundation stand-in: the object base every Core Foundation and Foundation
// stand-in object derives from.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <atomic>
#include <string>

// Type identifiers of the Core Foundation types; other frameworks take theirs from
// CFRuntimeRegisterTypeID.
enum : CFTypeID {
  kCFRuntimeTypeIDNull = 1,
  kCFRuntimeTypeIDAllocator,
  kCFRuntimeTypeIDString,
  kCFRuntimeTypeIDData,
  kCFRuntimeTypeIDArray,
  kCFRuntimeTypeIDDictionary,
  kCFRuntimeTypeIDNumber,
  kCFRuntimeTypeIDBoolean,
  kCFRuntimeTypeIDDate,
  kCFRuntimeTypeIDTimeZone,
  kCFRuntimeTypeIDURL,
  kCFRuntimeTypeIDError,
  kCFRuntimeTypeIDBundle,
  kCFRuntimeTypeIDRunLoop,
  kCFRuntimeTypeIDRunLoopSource,
  kCFRuntimeTypeIDRunLoopTimer,
  kCFRuntimeTypeIDFileDescriptor,
  kCFRuntimeTypeIDSocket,
  kCFRuntimeTypeIDAttributedString,
  kCFRuntimeTypeIDFirstRegistered = 64
};

// A new type identifier for a class of another framework (Foundation, Core Graphics, …).
CFTypeID CFRuntimeRegisterTypeID();

// True on the thread the process started on, the one that runs the main run loop.
bool CFRuntimeIsMainThread();

// An object counted by CFRetain/CFRelease. Subclasses override the identity hooks when two
// distinct objects can be equal.
class CFRuntimeBase {
public:
  CFRuntimeBase() = default;
  CFRuntimeBase(const CFRuntimeBase &) = delete;
  CFRuntimeBase &operator=(const CFRuntimeBase &) = delete;

  virtual CFTypeID typeID() const = 0;
  virtual bool isEqual(const CFRuntimeBase &other) const { return this == &other; }
  virtual CFHashCode hash() const { return reinterpret_cast<CFHashCode>(this); }
  // A UTF-8 text for CFCopyDescription and test failure messages.
  virtual std::string description() const;

  void retain() const;
  // Retains the object unless its last release has already begun; for weak references, which
  // may still see an object while it is being destroyed.
  bool retainIfAlive() const;
  // Destroys the object when the count reaches zero.
  void release() const;
  CFIndex retainCount() const;
  // Objects made immortal (constant strings, kCFBooleanTrue) ignore retain and release.
  void makeImmortal() const { immortal_.store(true, std::memory_order_relaxed); }

protected:
  virtual ~CFRuntimeBase() = default;

private:
  mutable std::atomic<CFIndex> count_{1};
  mutable std::atomic<bool> immortal_{false};
};

// The object behind a reference, or null when the reference is null.
inline const CFRuntimeBase *CFRuntimeObject(CFTypeRef reference) {
  return static_cast<const CFRuntimeBase *>(reference);
}
