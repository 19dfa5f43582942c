// Stands in for Foundation's NSObject and sets the ownership rule of every stand-in framework.
#pragma once

#include <CoreFoundation/CFRuntime.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

typedef bool BOOL;
constexpr BOOL YES = true;
constexpr BOOL NO = false;
typedef long NSInteger;
typedef unsigned long NSUInteger;
constexpr NSUInteger NSUIntegerMax = static_cast<NSUInteger>(-1);
constexpr NSUInteger NSNotFound = NSUIntegerMax >> 1;

// An owning reference to a counted object (a Core Foundation reference or a pointer to an
// NSObject subclass): it releases what it holds when it goes away.
template <typename Pointer> class NSRef {
  static_assert(std::is_pointer_v<Pointer>, "NSRef holds object pointers");

public:
  NSRef() = default;
  NSRef(std::nullptr_t) {}
  // Takes over a reference the caller owns (the result of a Create, Copy or new).
  static NSRef adopt(Pointer object) {
    NSRef reference;
    reference.object_ = object;
    return reference;
  }
  // Retains an object the caller does not own (the result of a Get).
  static NSRef retain(Pointer object) {
    if (object)
      CFRetain(object);
    return adopt(object);
  }
  NSRef(const NSRef &other) : object_(other.object_) {
    if (object_)
      CFRetain(object_);
  }
  NSRef(NSRef &&other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  // A reference to a subclass converts to one of its base class.
  template <typename Other, typename = std::enable_if_t<std::is_convertible_v<Other, Pointer>>>
  NSRef(NSRef<Other> &&other) noexcept : object_(other.release()) {}
  NSRef &operator=(NSRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~NSRef() {
    if (object_)
      CFRelease(object_);
  }

  Pointer get() const { return object_; }
  Pointer operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // Gives up ownership: the caller now owns the reference and releases it.
  Pointer release() { return std::exchange(object_, nullptr); }
  void reset() { *this = NSRef(); }

private:
  Pointer object_ = nullptr;
};

class NSThread;
class NSObject;

// The record a weak reference shares with its object; the object clears it when it goes.
struct NSWeakReferenceSlot {
  std::mutex mutex;
  NSObject *object;
  // The object, retained, unless its last release has begun.
  NSObject *retainObject();
};

// The base of Foundation's classes. Objects live on the heap, counted like every Core Foundation
// object, so they can be kept in CFArray and CFDictionary and released with CFRelease.
class NSObject : public CFRuntimeBase {
public:
  CFTypeID typeID() const override;
  // The name of the object's class as the runtime gives it (NSStringFromClass([object class])):
  // the C++ class name without its namespaces. A class whose runtime name is no C++ identifier
  // (a Swift class's "Module.Class") overrides it.
  virtual std::string className() const;
  // [[Class alloc] init…]: a new object owned by the caller's reference.
  template <typename Class, typename... Arguments>
  static NSRef<Class *> make(Arguments &&...arguments) {
    return NSRef<Class *>::adopt(new Class(std::forward<Arguments>(arguments)...));
  }

  // performSelectorOnMainThread:withObject:waitUntilDone:, the selector being a member function
  // of the receiver's class that takes the object (or nothing, for a nil object). With
  // waitUntilDone on the main thread it runs at once; otherwise it is queued to the main run
  // loop in the common modes, the receiver retained until it has run, and with waitUntilDone the
  // caller waits until it has.
  template <typename Class, typename Argument>
  void performSelectorOnMainThread(void (Class::*selector)(Argument), Argument object,
                                   BOOL waitUntilDone) {
    Class *receiver = static_cast<Class *>(this);
    performOnMainThread([receiver, selector, object] { (receiver->*selector)(object); },
                        waitUntilDone);
  }
  template <typename Class>
  void performSelectorOnMainThread(void (Class::*selector)(), std::nullptr_t, BOOL waitUntilDone) {
    Class *receiver = static_cast<Class *>(this);
    performOnMainThread([receiver, selector] { (receiver->*selector)(); }, waitUntilDone);
  }
  // performSelector:onThread:withObject:waitUntilDone: the same, served by the run loop of the
  // given thread (NSThread.h) in its common modes; with waitUntilDone on that thread it runs at
  // once. A thread that has ended never runs it.
  template <typename Class, typename Argument>
  void performSelectorOnThread(void (Class::*selector)(Argument), NSThread *thread, Argument object,
                               BOOL waitUntilDone) {
    Class *receiver = static_cast<Class *>(this);
    performOnThread(
        thread, [receiver, selector, object] { (receiver->*selector)(object); }, waitUntilDone);
  }
  template <typename Class>
  void performSelectorOnThread(void (Class::*selector)(), NSThread *thread, std::nullptr_t,
                               BOOL waitUntilDone) {
    Class *receiver = static_cast<Class *>(this);
    performOnThread(
        thread, [receiver, selector] { (receiver->*selector)(); }, waitUntilDone);
  }
  // True on the process's main thread.
  static bool isMainThread();

  // The slot weak references to this object share (NSWeakRef).
  std::shared_ptr<NSWeakReferenceSlot> weakReferenceSlot() const;

protected:
  NSObject() = default;
  ~NSObject() override;

private:
  void performOnMainThread(std::function<void()> work, BOOL waitUntilDone);
  void performOnThread(NSThread *thread, std::function<void()> work, BOOL waitUntilDone);

  mutable std::shared_ptr<NSWeakReferenceSlot> weakReferenceSlot_;
};

// A weak reference (__weak) to an NSObject subclass: it keeps nothing alive and loads as null
// once the object's last release has begun. Copies may be loaded from any thread; one reference
// is not assigned and loaded by two threads at once.
template <typename Pointer> class NSWeakRef {
public:
  NSWeakRef() = default;
  NSWeakRef(std::nullptr_t) {}
  explicit NSWeakRef(Pointer object) : slot_(object ? object->weakReferenceSlot() : nullptr) {}

  // The object, retained for the caller, or null when it has gone.
  NSRef<Pointer> load() const {
    if (!slot_)
      return nullptr;
    return NSRef<Pointer>::adopt(static_cast<Pointer>(slot_->retainObject()));
  }

private:
  std::shared_ptr<NSWeakReferenceSlot> slot_;
};
