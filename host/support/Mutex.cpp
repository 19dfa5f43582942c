// Waiting and reentrant mutexes of the Support framework.
#include "host/support/Mutex.h"

#include <cassert>

namespace Zenth {

// Builds a reentrant lock from a plain one by recording the owning thread and a nesting depth, so
// the inner lock is taken by the outermost Grab and given back by its matching Release.
LongWaitMutex::LongWaitMutex(int spinAttempts)
    : spinAttempts_(spinAttempts < 0 ? 0 : spinAttempts) {}

void LongWaitMutex::Grab() {
  for (int attempt = 0; attempt < spinAttempts_; ++attempt) {
    if (mutex_.try_lock())
      return;
    std::this_thread::yield();
  }
  mutex_.lock();
}

void LongWaitMutex::Release() {
  mutex_.unlock();
}

bool LongWaitMutex::TryGrab() {
  return mutex_.try_lock();
}

ReentrantMutex::ReentrantMutex(int spinAttempts) : mutex_(spinAttempts) {}

void ReentrantMutex::Grab() {
  if (IsHeldByCurrentThread()) {
    ++depth_;
    return;
  }
  mutex_.Grab();
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = 1;
}

void ReentrantMutex::Release() {
  assert(IsHeldByCurrentThread() && "ReentrantMutex::Release by a thread that does not hold it");
  if (--depth_ > 0)
    return;
  // The owner is cleared while the inner lock is still held; done afterwards, it could erase the
  // id a new holder had just stored.
  owner_.store(std::thread::id{}, std::memory_order_relaxed);
  mutex_.Release();
}

bool ReentrantMutex::TryGrab() {
  if (IsHeldByCurrentThread()) {
    ++depth_;
    return true;
  }
  if (!mutex_.TryGrab())
    return false;
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  depth_ = 1;
  return true;
}

bool ReentrantMutex::IsHeldByCurrentThread() const {
  // Relaxed order suffices: a thread can find its own id here only if it stored the id itself.
  return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

} // namespace Zenth
