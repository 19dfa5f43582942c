// Data consumers: counted objects that pass written bytes to their owner's callbacks.
#include <CoreGraphics/CGDataConsumer.h>

#include <CoreFoundation/CFRuntime.h>

// Passes each write on to a putBytes callback along with the info pointer it was created with.
// Both ways of creating a consumer ensure that putBytes is set, so the write function calls it
// unchecked. The CFData variant is the same object with a built-in pair of callbacks, and
// destruction hands info to the release callback if there is one.
struct CGDataConsumer final : CFRuntimeBase {
  CGDataConsumer(void *consumerInfo, const CGDataConsumerCallbacks &consumerCallbacks)
      : info(consumerInfo), callbacks(consumerCallbacks) {}
  ~CGDataConsumer() override {
    if (callbacks.releaseConsumer)
      callbacks.releaseConsumer(info);
  }
  CFTypeID typeID() const override { return CGDataConsumerGetTypeID(); }
  std::string description() const override { return "<CGDataConsumer>"; }

  void *info;
  CGDataConsumerCallbacks callbacks;
};

CFTypeID CGDataConsumerGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGDataConsumerRef CGDataConsumerCreate(void *info, const CGDataConsumerCallbacks *callbacks) {
  // releaseConsumer may be null, but a consumer without putBytes is refused. The refusal does not
  // call releaseConsumer, so info stays with the caller.
  if (!callbacks || !callbacks->putBytes)
    return nullptr;
  return new CGDataConsumer(info, *callbacks);
}

namespace {

size_t appendToData(void *info, const void *buffer, size_t count) {
  CFDataAppendBytes(static_cast<CFMutableDataRef>(info), static_cast<const UInt8 *>(buffer),
                    static_cast<CFIndex>(count));
  return count;
}

void releaseData(void *info) {
  CFRelease(static_cast<CFMutableDataRef>(info));
}

} // namespace

CGDataConsumerRef CGDataConsumerCreateWithCFData(CFMutableDataRef data) {
  if (!data)
    return nullptr;
  // This reference belongs to the consumer and is given back by releaseData from the destructor.
  CFRetain(data);
  const CGDataConsumerCallbacks callbacks{appendToData, releaseData};
  return new CGDataConsumer(data, callbacks);
}

CGDataConsumerRef CGDataConsumerRetain(CGDataConsumerRef consumer) {
  if (consumer)
    CFRetain(consumer);
  return consumer;
}

void CGDataConsumerRelease(CGDataConsumerRef consumer) {
  if (consumer)
    CFRelease(consumer);
}

size_t CGDataConsumerPutBytes(CGDataConsumerRef consumer, const void *buffer, size_t count) {
  // An empty write never reaches the callback.
  if (!consumer || !buffer || count == 0)
    return 0;
  return consumer->callbacks.putBytes(consumer->info, buffer, count);
}
