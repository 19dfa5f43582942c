// Stands in for Foundation's notification centre, in its block form: observers registered for a
// name and an object, called on the posting thread or through an operation queue.
#pragma once

#include <CoreFoundation/CFString.h>
#include <Foundation/NSNotification.h>
#include <Foundation/NSObject.h>
#include <Foundation/NSOperation.h>

#include <functional>
#include <mutex>
#include <vector>

class NSNotificationCenter : public NSObject {
public:
  typedef std::function<void(NSNotification *notification)> Block;

  static NSRef<NSNotificationCenter *> defaultCenter();

  // addObserverForName:object:queue:usingBlock: a null name or object matches any. Without a
  // queue the block runs on the posting thread during the post; with one, it is queued there.
  // The answer is the observer, which the caller keeps to remove it.
  NSRef<NSObject *> addObserverForName(CFStringRef name, NSObject *object, NSOperationQueue *queue,
                                       Block block);
  // After this no call of the observer starts, including one already queued but not yet run.
  void removeObserver(NSObject *observer);
  // postNotificationName:object: the object is kept alive until queued calls have run.
  void postNotificationName(CFStringRef name, NSObject *object);

  // The number of observers registered now.
  size_t TBXObserverCount() const;

private:
  NSNotificationCenter() = default;
  friend class NSObject;

  struct Observer;
  bool isRegistered(const NSObject *observer) const;

  mutable std::mutex mutex_;
  std::vector<NSRef<NSObject *>> observers_;
};
