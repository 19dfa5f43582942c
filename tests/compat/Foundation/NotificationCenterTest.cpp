// Observers with blocks: matching by name and object, calls on the posting thread or queued on
// the main operation queue until the main run loop runs, and removal that stops queued calls.
#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

class Thing : public NSObject {};

// Runs the main loop until nothing more is waiting on the main queue.
void runMainQueue() {
  for (int pass = 0; pass < 100 && NSOperationQueue::mainQueue()->operationCount() > 0; ++pass)
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, true);
}

class NotificationCenterTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (auto &observer : observers)
      center->removeObserver(observer.get());
    runMainQueue();
  }
  void observe(CFStringRef name, NSObject *object, NSOperationQueue *queue, std::string label) {
    observers.push_back(center->addObserverForName(
        name, object, queue, [this, label](NSNotification *notification) {
          calls.push_back(label + ":" + NSString::UTF8String(notification->name()) +
                          (notification->object() == nullptr ? "" : ":object"));
        }));
  }

  NSRef<NSNotificationCenter *> center = NSNotificationCenter::defaultCenter();
  std::vector<NSRef<NSObject *>> observers;
  std::vector<std::string> calls;
};

TEST_F(NotificationCenterTest, MatchesByNameAndObjectAndCallsInOrderOnThePostingThread) {
  NSRef<Thing *> first = NSObject::make<Thing>();
  NSRef<Thing *> second = NSObject::make<Thing>();
  observe(CFSTR("Ping"), nullptr, nullptr, "any object");
  observe(CFSTR("Ping"), first.get(), nullptr, "first only");
  observe(nullptr, second.get(), nullptr, "any name");
  center->postNotificationName(CFSTR("Ping"), first.get());
  center->postNotificationName(CFSTR("Pong"), second.get());
  center->postNotificationName(CFSTR("Ping"), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"any object:Ping:object", "first only:Ping:object",
                                             "any name:Pong:object", "any object:Ping"}));
}

TEST_F(NotificationCenterTest, QueuedCallsWaitForTheMainRunLoopAndStopWithTheirObserver) {
  NSRef<NSOperationQueue *> main = NSOperationQueue::mainQueue();
  observe(CFSTR("Plugged"), nullptr, main.get(), "kept");
  observe(CFSTR("Plugged"), nullptr, main.get(), "removed");
  NSRef<Thing *> device = NSObject::make<Thing>();
  std::thread([&] { center->postNotificationName(CFSTR("Plugged"), device.get()); }).join();
  EXPECT_TRUE(calls.empty()) << "queued calls ran before the main loop did";
  EXPECT_EQ(main->operationCount(), 2u);
  center->removeObserver(observers.back().get());
  device.reset(); // the queued calls keep the object alive
  runMainQueue();
  EXPECT_EQ(calls, (std::vector<std::string>{"kept:Plugged:object"}));
  // With nothing queued the main loop has no source left: a run finishes at once.
  EXPECT_EQ(CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1, false), kCFRunLoopRunFinished);
}

TEST(NSOperationQueue, RunsBlocksInOrderOnTheMainThreadIncludingOnesAddedMeanwhile) {
  std::vector<int> order;
  NSRef<NSOperationQueue *> main = NSOperationQueue::mainQueue();
  main->addOperationWithBlock([&] {
    order.push_back(1);
    main->addOperationWithBlock([&] { order.push_back(3); });
  });
  main->addOperationWithBlock([&] { order.push_back(2); });
  runMainQueue();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

} // namespace
