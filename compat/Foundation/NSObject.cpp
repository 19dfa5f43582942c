// NSObject: the type every Foundation object shares for CFGetTypeID, class names, weak
// references, and the hand-over of work to another thread's run loop.
#include <Foundation/NSObject.h>
#include <Foundation/NSThread.h>

#include <CoreFoundation/CFRunLoop.h>

#include <cxxabi.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

CFTypeID NSObject::typeID() const {
  static const CFTypeID foundationObjectTypeID = CFRuntimeRegisterTypeID();
  return foundationObjectTypeID;
}

std::string NSObject::className() const {
  const char *mangled = typeid(*this).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  const size_t scope = name.rfind("::");
  return scope == std::string::npos ? name : name.substr(scope + 2);
}

bool NSObject::isMainThread() {
  return CFRuntimeIsMainThread();
}

NSObject::~NSObject() {
  // No weak reference can be made now (that takes a strong one), so the slot is read unguarded.
  if (weakReferenceSlot_) {
    std::lock_guard lock(weakReferenceSlot_->mutex);
    weakReferenceSlot_->object = nullptr;
  }
}

std::shared_ptr<NSWeakReferenceSlot> NSObject::weakReferenceSlot() const {
  static std::mutex *slotsMutex = new std::mutex;
  std::lock_guard lock(*slotsMutex);
  if (!weakReferenceSlot_) {
    weakReferenceSlot_ = std::make_shared<NSWeakReferenceSlot>();
    weakReferenceSlot_->object = const_cast<NSObject *>(this);
  }
  return weakReferenceSlot_;
}

NSObject *NSWeakReferenceSlot::retainObject() {
  std::lock_guard lock(mutex);
  return object && object->retainIfAlive() ? object : nullptr;
}

void NSObject::performOnMainThread(std::function<void()> work, BOOL waitUntilDone) {
  performOnThread(NSThread::mainThread().get(), std::move(work), waitUntilDone);
}

void NSObject::performOnThread(NSThread *thread, std::function<void()> work, BOOL waitUntilDone) {
  if (!thread)
    return;
  if (waitUntilDone && thread->isCurrentThread()) {
    work();
    return;
  }
  struct Completion {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  auto completion = std::make_shared<Completion>();
  // The receiver is kept until the work has run, or until the loop drops it unrun.
  CFRunLoopRef loop = thread->runLoop_;
  CFRunLoopPerformBlock(loop, kCFRunLoopCommonModes,
                        [receiver = NSRef<NSObject *>::retain(this), work, completion] {
                          work();
                          std::lock_guard lock(completion->mutex);
                          completion->done = true;
                          completion->finished.notify_all();
                        });
  CFRunLoopWakeUp(loop);
  if (!waitUntilDone)
    return;
  std::unique_lock lock(completion->mutex);
  completion->finished.wait(lock, [&completion] { return completion->done; });
}
