// Threads in the Foundation stand-in: NSThread objects and weak references to them, work handed
// to another thread's run loop, NSRunLoop, weak references under racing threads, and block
// operations.
#include "tests/support/runloop/MainRunLoopHarness.h"
#include "tests/support/runloop/RunLoopThread.h"

#include <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace {

// Checks thread identity, work handed between run loops, weak loads and block ownership by
// recording what happened and on which thread. Recorder notes the value and the thread of each
// call, so a test can tell both the order and the place of delivery. Token counts its live
// instances, which shows when the last strong reference went. Results cross threads without locks:
// a test reads them only after a join, a promise or a waited call has ordered the writes before
// the reads.
class Recorder : public NSObject {
public:
  void record(int value) {
    values.push_back(value);
    // Kept as a bare pointer that owns nothing, so it is good for comparing identities but not for
    // calling the thread later.
    threads.push_back(NSThread::currentThread().get());
  }
  std::vector<int> values;
  std::vector<NSThread *> threads;
};

TEST(NSThread, EachThreadHasOneObjectAndTheMainThreadIsTheProcesssFirst) {
  ASSERT_TRUE(NSObject::isMainThread());
  NSRef<NSThread *> main = NSThread::mainThread();
  EXPECT_EQ(NSThread::currentThread().get(), main.get());
  EXPECT_TRUE(main->isCurrentThread());
  NSThread *seenFirst = nullptr;
  NSThread *seenSecond = nullptr;
  bool mainIsCurrentThere = true;
  // The join orders the writes to these plain locals before the checks. The thread's object may be
  // gone by then, so the pointers are compared and not followed.
  std::thread([&] {
    seenFirst = NSThread::currentThread().get();
    seenSecond = NSThread::currentThread().get();
    mainIsCurrentThere = NSThread::mainThread()->isCurrentThread();
  }).join();
  EXPECT_NE(seenFirst, main.get());
  EXPECT_EQ(seenFirst, seenSecond);
  EXPECT_FALSE(mainIsCurrentThere);
}

// Two promises fix the order: held makes sure weak is assigned before the first load, and finish
// keeps the worker running until that load is done. Without finish the thread could end first and
// the load would give null.
TEST(NSThread, AWeakReferenceToAThreadLoadsWhileItRunsAndIsNullOnceItHasEnded) {
  NSWeakRef<NSThread *> weak;
  std::promise<void> held;
  std::promise<void> finish;
  std::thread worker([&] {
    weak = NSWeakRef<NSThread *>(NSThread::currentThread().get());
    held.set_value();
    finish.get_future().wait();
  });
  held.get_future().wait();
  EXPECT_TRUE(weak.load());
  finish.set_value();
  worker.join();
  EXPECT_FALSE(weak.load());
  EXPECT_TRUE(NSWeakRef<NSThread *>(NSThread::mainThread().get()).load());
}

TEST(PerformSelectorOnThread, RunsOnTheTargetThreadsRunLoopAndAWaitingCallerReturnsAfterIt) {
  NSRef<NSThread *> target;
  // The test uses target right after this line, so it relies on the constructor returning only
  // once the callback has set it.
  tbx_test::RunLoopThread serving([&target] { target = NSThread::currentThread(); });
  NSRef<Recorder *> recorder = NSObject::make<Recorder>();
  recorder->performSelectorOnThread(&Recorder::record, target.get(), 1, NO);
  // Queued behind the first call on the same loop, so its return means that both have run; the
  // unwaited call needs no wait of its own.
  recorder->performSelectorOnThread(&Recorder::record, target.get(), 2, YES);
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 2}));
  EXPECT_EQ(recorder->threads, (std::vector<NSThread *>(2, target.get())));
}

TEST(PerformSelectorOnThread, OnItsOwnThreadItRunsAtOnceWhenWaitedForElseInTheNextPass) {
  NSRef<Recorder *> recorder = NSObject::make<Recorder>();
  NSRef<NSThread *> main = NSThread::mainThread();
  recorder->performSelectorOnThread(&Recorder::record, main.get(), 1, NO);
  // Waiting for a queued call on one's own thread would never end, so this one runs directly and
  // overtakes the 1 queued before it.
  recorder->performSelectorOnThread(&Recorder::record, main.get(), 2, YES);
  EXPECT_EQ(recorder->values, std::vector<int>{2});
  // Zero seconds makes a single pass that handles what is ready and does not block.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_EQ(recorder->values, (std::vector<int>{2, 1}));
}

TEST(PerformSelectorOnThread, TheMainThreadServesAHostThreadThatWaits) {
  NSRef<Recorder *> recorder = NSObject::make<Recorder>();
  std::vector<int> seenOnReturn;
  // The host thread blocks in its call until the main loop serves it, so the main thread has to
  // run its loop meanwhile; a plain join here would deadlock.
  tbx_test::RunMainLoopWhileHostRuns([&] {
    recorder->performSelectorOnThread(&Recorder::record, NSThread::mainThread().get(), 3, YES);
    seenOnReturn = recorder->values;
  });
  EXPECT_EQ(seenOnReturn, std::vector<int>{3});
  EXPECT_EQ(recorder->threads, std::vector<NSThread *>{NSThread::mainThread().get()});
}

TEST(NSRunLoop, CurrentRunLoopIsTheThreadsCoreFoundationLoopAndTheSameObjectEachTime) {
  EXPECT_EQ(NSRunLoop::currentRunLoop()->getCFRunLoop(), CFRunLoopGetMain());
  EXPECT_EQ(NSRunLoop::currentRunLoop().get(), NSRunLoop::mainRunLoop().get());
  bool matches = false;
  bool stable = false;
  // Compared inside the thread, as both calls answer for whichever thread makes them.
  std::thread([&] {
    NSRef<NSRunLoop *> loop = NSRunLoop::currentRunLoop();
    matches = loop->getCFRunLoop() == CFRunLoopGetCurrent();
    stable = NSRunLoop::currentRunLoop().get() == loop.get();
  }).join();
  EXPECT_TRUE(matches);
  EXPECT_TRUE(stable);
}

// A plain int suffices though a loader thread may destroy a token: tests hold one token at a time
// and read the count after joining.
int liveTokens = 0;
struct Token : NSObject {
  Token() { ++liveTokens; }
  ~Token() override { --liveTokens; }
};

TEST(NSWeakRef, LoadsAStrongReferenceWhileTheObjectLivesAndNullAfter) {
  NSRef<Token *> token = NSObject::make<Token>();
  NSWeakRef<Token *> weak(token.get());
  NSWeakRef<Token *> copy = weak;
  {
    NSRef<Token *> loaded = copy.load();
    EXPECT_EQ(loaded.get(), token.get());
    token.reset();
    EXPECT_EQ(liveTokens, 1); // the loaded reference keeps it
  }
  EXPECT_EQ(liveTokens, 0);
  EXPECT_FALSE(weak.load());
  EXPECT_FALSE(NSWeakRef<Token *>().load());
}

TEST(NSWeakRef, LoadsRacingTheLastReleaseNeverReviveTheObject) {
  for (int round = 0; round < 200; ++round) {
    NSRef<Token *> token = NSObject::make<Token>();
    NSWeakRef<Token *> weak(token.get());
    std::atomic<bool> go = false;
    // Each loader captures its own copy of the weak reference and shares only the flag.
    std::vector<std::thread> loaders;
    for (int index = 0; index < 4; ++index)
      loaders.emplace_back([weak, &go] {
        while (!go)
          std::this_thread::yield();
        for (int attempt = 0; attempt < 50; ++attempt) {
          // A load that succeeds holds a reference of its own, so the count is at least 1 even
          // when the test's reference has just gone.
          if (NSRef<Token *> loaded = weak.load()) {
            EXPECT_GE(CFGetRetainCount(loaded.get()), 1);
          }
        }
      });
    // The flag is raised before the reset so that the loads overlap the release; the other way
    // round, the object would be dead before the first load.
    go = true;
    token.reset();
    for (std::thread &loader : loaders)
      loader.join();
    // The last reference may have been dropped by any loader, so the count is settled only after
    // the joins.
    EXPECT_EQ(liveTokens, 0);
    EXPECT_FALSE(weak.load());
  }
}

TEST(NSBlockOperation, MainRunsItsBlockAndTheOperationOwnsWhatTheBlockCaptures) {
  int runs = 0;
  {
    NSRef<Token *> captured = NSObject::make<Token>();
    NSRef<NSOperation *> operation =
        NSBlockOperation::blockOperationWithBlock([captured, &runs] { ++runs; });
    // Leaves the block's copy as the one reference to the token, so the count of 1 shows that the
    // operation keeps it.
    captured.reset();
    EXPECT_EQ(liveTokens, 1);
    // Called directly, with no queue or start; the second call shows that the block is kept after
    // a run.
    operation->main();
    operation->main();
  }
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(liveTokens, 0);
}

} // namespace
