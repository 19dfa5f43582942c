// Dispatch data: one contiguous run of bytes, owned, taken over or borrowed.
#include <dispatch/data.h>

#include <CoreFoundation/CFRuntime.h>

#include <cstdlib>
#include <cstring>
#include <string>

// Ties a run of bytes to the block that disposes of it. dispatch_data_create settles ownership
// once by choosing that block: one that frees a copy or a malloc buffer, or the caller's own. The
// pointer and length never change afterwards, so the other calls read them without a lock.
struct dispatch_data_s final : CFRuntimeBase {
  dispatch_data_s(const void *buffer, size_t size, dispatch_queue_t queue,
                  dispatch_block_t destructor)
      : bytes(buffer), length(size), destructorQueue(queue), destructor(std::move(destructor)) {
    if (destructorQueue)
      dispatch_retain(destructorQueue);
  }
  ~dispatch_data_s() override {
    // The block is moved out because this object may be gone before the queue runs it.
    if (destructorQueue) {
      dispatch_async(destructorQueue, std::move(destructor));
      dispatch_release(destructorQueue);
    } else if (destructor) {
      destructor();
    }
  }
  CFTypeID typeID() const override {
    static const CFTypeID identifier = CFRuntimeRegisterTypeID();
    return identifier;
  }
  std::string description() const override {
    return "<dispatch_data " + std::to_string(length) + " bytes>";
  }

  const void *const bytes;
  const size_t length;
  dispatch_queue_t destructorQueue;
  dispatch_block_t destructor;
};

void _dispatch_data_destructor_free() {}

namespace {

// Looks for a plain function pointer inside the block; a lambda or an empty block holds none and
// gives false.
bool isFreeMarker(const dispatch_block_t &destructor) {
  const auto *function = destructor.target<void (*)()>();
  return function && *function == _dispatch_data_destructor_free;
}

} // namespace

dispatch_data_t dispatch_data_create(const void *buffer, size_t size, dispatch_queue_t queue,
                                     dispatch_block_t destructor) {
  // Tested first: the marker is a non-empty block too, and run as an ordinary destructor it would
  // free nothing.
  if (isFreeMarker(destructor)) {
    void *owned = const_cast<void *>(buffer);
    return new dispatch_data_s(buffer, size, nullptr, [owned] { std::free(owned); });
  }
  if (destructor)
    return new dispatch_data_s(buffer, size, queue, std::move(destructor));
  // malloc(0) may return null, which would pass for a failed allocation.
  void *copy = std::malloc(size ? size : 1);
  if (!copy)
    return nullptr;
  if (size)
    std::memcpy(copy, buffer, size);
  return new dispatch_data_s(copy, size, nullptr, [copy] { std::free(copy); });
}

size_t dispatch_data_get_size(dispatch_data_t data) {
  return data ? data->length : 0;
}

dispatch_data_t dispatch_data_create_map(dispatch_data_t data, const void **buffer, size_t *size) {
  if (buffer)
    *buffer = data ? data->bytes : nullptr;
  if (size)
    *size = data ? data->length : 0;
  // Balanced by the caller's release.
  if (data)
    data->retain();
  return data;
}
