// The default notification centre: observers kept in registration order, matched by name and
// object, called outside the centre's lock.
#include <Foundation/NSNotificationCenter.h>

#include <algorithm>

// The object an observer registration hands back.
struct NSNotificationCenter::Observer final : NSObject {
  Observer(CFStringRef observedName, NSObject *observedObject, NSOperationQueue *observerQueue,
           Block observerBlock)
      : name(observedName == nullptr
                 ? nullptr
                 : NSRef<CFStringRef>::adopt(CFStringCreateCopy(nullptr, observedName))),
        object(observedObject), queue(NSRef<NSOperationQueue *>::retain(observerQueue)),
        block(std::move(observerBlock)) {}

  // A null registered name or object is a wildcard. An observer with name "A" and no object
  // matches a post of "A" about anything, but not a post with a null name.
  bool matches(CFStringRef postedName, const NSObject *postedObject) const {
    if (name && (postedName == nullptr || !CFEqual(name.get(), postedName)))
      return false;
    return object == nullptr || object == postedObject;
  }

  NSRef<CFStringRef> name;
  // The object registered with a selector, compared only; null for a block registration.
  const NSObject *owner = nullptr;
  // Compared only, never called: the platform holds it weakly too.
  const NSObject *object;
  // Null means the block runs inside the post itself, on the posting thread.
  NSRef<NSOperationQueue *> queue;
  Block block;
};

NSRef<NSNotificationCenter *> NSNotificationCenter::defaultCenter() {
  // Built once, on the first call, even when several threads arrive together; later calls only
  // retain it.
  static NSNotificationCenter *center = [] {
    NSNotificationCenter *made = new NSNotificationCenter;
    made->makeImmortal();
    return made;
  }();
  return NSRef<NSNotificationCenter *>::retain(center);
}

NSRef<NSObject *> NSNotificationCenter::addObserverForName(CFStringRef name, NSObject *object,
                                                           NSOperationQueue *queue, Block block) {
  NSRef<NSObject *> observer = NSObject::make<Observer>(name, object, queue, std::move(block));
  std::lock_guard lock(mutex_);
  // The list and the caller each hold a reference, so dropping the returned one does not end the
  // registration.
  observers_.push_back(observer);
  return observer;
}

void NSNotificationCenter::addObserverOwnedBy(const NSObject *owner, CFStringRef name,
                                              NSObject *object, Block block) {
  NSRef<Observer *> observer = NSObject::make<Observer>(name, object, nullptr, std::move(block));
  // Set before the observer joins the list, because a removal by owner finds it through this
  // field. Nothing is returned here, so the owner is the caller's only handle.
  observer->owner = owner;
  std::lock_guard lock(mutex_);
  observers_.push_back(std::move(observer));
}

void NSNotificationCenter::removeObserver(NSObject *observer) {
  // Without this return, null would equal the null owner of every block registration and remove
  // them all.
  if (observer == nullptr)
    return;
  std::lock_guard lock(mutex_);
  // Accepts either the object handed back at registration or an owner; an owner loses all its
  // registrations in one call.
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [&](const NSRef<NSObject *> &kept) {
                                    return kept.get() == observer ||
                                           static_cast<const Observer *>(kept.get())->owner ==
                                               observer;
                                  }),
                   observers_.end());
}

bool NSNotificationCenter::isRegistered(const NSObject *observer) const {
  std::lock_guard lock(mutex_);
  // Compares registrations only, so asking about an owner answers false.
  return std::any_of(observers_.begin(), observers_.end(),
                     [&](const NSRef<NSObject *> &kept) { return kept.get() == observer; });
}

size_t NSNotificationCenter::TBXObserverCount() const {
  std::lock_guard lock(mutex_);
  return observers_.size();
}

void NSNotificationCenter::postNotificationName(CFStringRef name, NSObject *object) {
  // Matches are copied under the lock and called after it is released, so a block can add or
  // remove observers. One added meanwhile waits for the next post.
  std::vector<NSRef<NSObject *>> matching;
  {
    std::lock_guard lock(mutex_);
    for (const NSRef<NSObject *> &kept : observers_) {
      if (static_cast<const Observer *>(kept.get())->matches(name, object))
        matching.push_back(kept);
    }
  }
  if (matching.empty())
    return;
  NSRef<NSNotification *> notification = NSObject::make<NSNotification>(name, object);
  // The notification borrows its name and object: both stay alive while queued calls wait.
  NSRef<CFStringRef> keptName = NSRef<CFStringRef>::retain(name);
  NSRef<NSObject *> keptObject = NSRef<NSObject *>::retain(object);
  NSRef<NSNotificationCenter *> center = NSRef<NSNotificationCenter *>::retain(this);
  for (NSRef<NSObject *> &kept : matching) {
    auto *observer = static_cast<Observer *>(kept.get());
    if (!observer->queue) {
      // Asked again because an earlier block in this loop may have removed this observer.
      if (isRegistered(observer))
        observer->block(notification.get());
      continue;
    }
    // The closure takes over the reference from matching, which keeps the observer alive until the
    // queue drops the closure. Registration is checked when the closure runs, so an observer
    // removed while it waited is skipped.
    observer->queue->addOperationWithBlock(
        [center, observer = std::move(kept), notification, keptName, keptObject] {
          if (center->isRegistered(observer.get()))
            static_cast<Observer *>(observer.get())->block(notification.get());
        });
  }
}
