// Stands in for Foundation's notification centre: observers registered for a name and an object,
// as blocks called on the posting thread or through an operation queue, or as an object's member
// function (a selector) called on the posting thread.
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
  // addObserver:selector:name:object: the observer is held weakly: once it has gone it is called
  // no more. A null name or object matches any.
  template <typename Class>
  void addObserver(Class *observer, void (Class::*selector)(NSNotification *), CFStringRef name,
                   NSObject *object) {
    NSWeakRef<Class *> weakObserver(observer);
    addObserverOwnedBy(observer, name, object, [weakObserver, selector](NSNotification *posted) {
      if (NSRef<Class *> alive = weakObserver.load())
        (alive.get()->*selector)(posted);
    });
  }
  // After this no call of the observer starts, including one already queued but not yet run. The
  // observer is a block registration's answer, or an object registered with its selectors, all of
  // whose registrations go.
  void removeObserver(NSObject *observer);
  // postNotificationName:object: the object is kept alive until queued calls have run.
  void postNotificationName(CFStringRef name, NSObject *object);

  // The number of observers registered now.
  size_t TBXObserverCount() const;

private:
  NSNotificationCenter() = default;
  friend class NSObject;

  struct Observer;
  void addObserverOwnedBy(const NSObject *owner, CFStringRef name, NSObject *object, Block block);
  bool isRegistered(const NSObject *observer) const;

  mutable std::mutex mutex_;
  std::vector<NSRef<NSObject *>> observers_;
};
