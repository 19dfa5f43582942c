// Serial dispatch queues: a queue with work drains it on a thread of its own, which ends when the
// queue is empty, so idle queues hold no thread.
#include <dispatch/queue.h>

#include <CoreFoundation/CFRuntime.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct dispatch_queue_s final : CFRuntimeBase {
  explicit dispatch_queue_s(const char *queueLabel) : label(queueLabel ? queueLabel : "") {}
  CFTypeID typeID() const override {
    static const CFTypeID identifier = CFRuntimeRegisterTypeID();
    return identifier;
  }
  std::string description() const override { return "<dispatch_queue " + label + ">"; }

  void submit(dispatch_block_t block) {
    std::lock_guard lock(mutex);
    blocks.push_back(std::move(block));
    if (draining)
      return;
    draining = true;
    // The draining thread keeps the queue alive until its last block has run.
    retain();
    std::thread([this] { drain(); }).detach();
  }

  void drain() {
    for (;;) {
      dispatch_block_t block;
      {
        std::lock_guard lock(mutex);
        if (blocks.empty()) {
          draining = false;
          break;
        }
        block = std::move(blocks.front());
        blocks.pop_front();
      }
      block();
    }
    release();
  }

  const std::string label;
  std::mutex mutex;
  std::deque<dispatch_block_t> blocks;
  bool draining = false;
};

dispatch_queue_t dispatch_queue_create(const char *label, dispatch_queue_attr_t) {
  return new dispatch_queue_s(label);
}

const char *dispatch_queue_get_label(dispatch_queue_t queue) {
  return queue ? queue->label.c_str() : "";
}

void dispatch_async(dispatch_queue_t queue, dispatch_block_t block) {
  if (queue && block)
    queue->submit(std::move(block));
}

void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block) {
  if (!queue || !block)
    return;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  queue->submit([&] {
    block();
    std::lock_guard lock(mutex);
    done = true;
    finished.notify_one();
  });
  std::unique_lock lock(mutex);
  finished.wait(lock, [&] { return done; });
}
