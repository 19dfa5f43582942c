// NSObject: the type every Foundation object shares for CFGetTypeID, class names, and the
// hand-over of work to the main thread.
#include <Foundation/NSObject.h>

#include <CoreFoundation/CFRunLoop.h>

#include <cxxabi.h>
#include <sys/syscall.h>
#include <unistd.h>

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
  return syscall(SYS_gettid) == getpid();
}

void NSObject::performOnMainThread(std::function<void()> work, BOOL waitUntilDone) {
  if (waitUntilDone && isMainThread()) {
    work();
    return;
  }
  struct Completion {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  auto completion = std::make_shared<Completion>();
  CFRetain(this);
  CFRunLoopRef mainLoop = CFRunLoopGetMain();
  CFRunLoopPerformBlock(mainLoop, kCFRunLoopCommonModes, [this, work, completion] {
    work();
    CFRelease(this);
    std::lock_guard lock(completion->mutex);
    completion->done = true;
    completion->finished.notify_all();
  });
  CFRunLoopWakeUp(mainLoop);
  if (!waitUntilDone)
    return;
  std::unique_lock lock(completion->mutex);
  completion->finished.wait(lock, [&completion] { return completion->done; });
}
