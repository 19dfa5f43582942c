// CFFileDescriptor: a descriptor whose readiness a run loop reports through one-shot call-backs.
#include <CoreFoundation/CFFileDescriptor.h>

#include "CFInternal.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>

// Ties a native descriptor to a run loop source and reports readiness through a callback that must
// be enabled again after each firing. The source asks descriptorOf and eventsOf what to poll and
// hands the result to performDescriptor, which disarms the types that fired and calls out. The
// source retains this object while the object keeps only a bare pointer back, so the two form no
// cycle. Nothing is polled for until CFFileDescriptorEnableCallBacks sets a type, and invalidation
// is final.
struct __CFFileDescriptor final : CFRuntimeBase {
  ~__CFFileDescriptor() override {
    if (context.release)
      context.release(context.info);
    // Invalidation has already closed the descriptor and cleared `valid`; testing it here prevents
    // a second close, which could hit an unrelated file that was given the same number.
    if (closeOnInvalidate && valid && descriptor >= 0)
      close(descriptor);
  }
  CFTypeID typeID() const override { return kCFRuntimeTypeIDFileDescriptor; }

  int descriptor = -1;
  bool closeOnInvalidate = false;
  CFFileDescriptorCallBack callout = nullptr;
  CFFileDescriptorContext context{};
  std::atomic<CFOptionFlags> enabled{0};
  std::atomic<bool> valid{true};
  // The one source made for this descriptor, not retained: the source retains the descriptor.
  std::atomic<CFRunLoopSourceRef> source{nullptr};
};

namespace {

const void *retainDescriptor(const void *info) {
  return CFRetain(info);
}
// Called when the source goes away: the descriptor forgets it before letting go.
void releaseDescriptor(const void *info) {
  auto *descriptor = static_cast<__CFFileDescriptor *>(const_cast<void *>(info));
  descriptor->source = nullptr;
  CFRelease(info);
}

int descriptorOf(void *info) {
  auto *descriptor = static_cast<__CFFileDescriptor *>(info);
  // After invalidation the source sees -1 instead of a number that may be closed or in use again.
  return descriptor->valid ? descriptor->descriptor : -1;
}

short eventsOf(void *info) {
  auto *descriptor = static_cast<__CFFileDescriptor *>(info);
  CFOptionFlags enabled = descriptor->enabled;
  short events = 0;
  if (enabled & kCFFileDescriptorReadCallBack)
    events |= POLLIN;
  if (enabled & kCFFileDescriptorWriteCallBack)
    events |= POLLOUT;
  return events;
}

void performDescriptor(void *info, short returnedEvents) {
  auto *descriptor = static_cast<__CFFileDescriptor *>(info);
  CFOptionFlags fired = 0;
  CFOptionFlags enabled = descriptor->enabled;
  // An error or hang-up is reported to a reader, who learns of it from read.
  if ((enabled & kCFFileDescriptorReadCallBack) &&
      (returnedEvents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)))
    fired |= kCFFileDescriptorReadCallBack;
  // With both types enabled, POLLERR fires both in a single call, while POLLHUP alone fires only
  // the reader.
  if ((enabled & kCFFileDescriptorWriteCallBack) && (returnedEvents & (POLLOUT | POLLERR)))
    fired |= kCFFileDescriptorWriteCallBack;
  if (fired == 0)
    return;
  // Disarmed before the call, so that the callback can enable its type again from inside; clearing
  // afterwards would undo that. Types that did not fire stay enabled: with both enabled, POLLIN
  // alone leaves the write type armed.
  descriptor->enabled &= ~fired;
  if (descriptor->callout)
    descriptor->callout(descriptor, fired, descriptor->context.info);
}

} // namespace

CFTypeID CFFileDescriptorGetTypeID() {
  return kCFRuntimeTypeIDFileDescriptor;
}

CFFileDescriptorRef CFFileDescriptorCreate(CFAllocatorRef,
                                           CFFileDescriptorNativeDescriptor descriptor,
                                           Boolean closeOnInvalidate,
                                           CFFileDescriptorCallBack callout,
                                           const CFFileDescriptorContext *context) {
  if (descriptor < 0)
    return nullptr;
  auto *object = new __CFFileDescriptor;
  object->descriptor = descriptor;
  object->closeOnInvalidate = closeOnInvalidate;
  object->callout = callout;
  if (context) {
    // The context struct is copied, and whatever its retain callback returns replaces `info`. The
    // matching release runs in the destructor, not at invalidation.
    object->context = *context;
    if (context->retain)
      object->context.info = context->retain(context->info);
  }
  return object;
}

CFFileDescriptorNativeDescriptor
CFFileDescriptorGetNativeDescriptor(CFFileDescriptorRef descriptor) {
  return descriptor ? descriptor->descriptor : -1;
}

void CFFileDescriptorEnableCallBacks(CFFileDescriptorRef descriptor, CFOptionFlags callBackTypes) {
  if (!descriptor || !descriptor->valid)
    return;
  descriptor->enabled |= callBackTypes;
  // The loop waiting on the descriptor must poll for the new events.
  if (CFRunLoopSourceRef source = descriptor->source)
    CFRunLoopSourceSignal(source);
}

void CFFileDescriptorDisableCallBacks(CFFileDescriptorRef descriptor, CFOptionFlags callBackTypes) {
  // No signal is needed here: performDescriptor checks the enabled types again, so an event polled
  // for earlier is dropped.
  if (descriptor)
    descriptor->enabled &= ~callBackTypes;
}

void CFFileDescriptorInvalidate(CFFileDescriptorRef descriptor) {
  // The exchange lets just one caller through, so the descriptor is closed once even when calls
  // overlap.
  if (!descriptor || !descriptor->valid.exchange(false))
    return;
  // Invalidating the source can drop its reference to this object, perhaps the last one; this
  // retain keeps the fields usable until the close is done.
  CFRetain(descriptor);
  if (CFRunLoopSourceRef source = descriptor->source.exchange(nullptr))
    CFRunLoopSourceInvalidate(source);
  // Closed only after the source was invalidated, so that it is not left active on a number the
  // system may hand out again.
  if (descriptor->closeOnInvalidate && descriptor->descriptor >= 0)
    close(descriptor->descriptor);
  CFRelease(descriptor);
}

Boolean CFFileDescriptorIsValid(CFFileDescriptorRef descriptor) {
  return descriptor && descriptor->valid;
}

CFRunLoopSourceRef CFFileDescriptorCreateRunLoopSource(CFAllocatorRef allocator,
                                                       CFFileDescriptorRef descriptor,
                                                       CFIndex order) {
  if (!descriptor || !descriptor->valid)
    return nullptr;
  // A descriptor has one source at a time: a further call returns the same one, retained for the
  // caller, and its `order` has no effect.
  if (CFRunLoopSourceRef existing = descriptor->source)
    return static_cast<CFRunLoopSourceRef>(const_cast<void *>(CFRetain(existing)));
  CFRunLoopSourceContext1 context{};
  context.version = 1;
  context.info = descriptor;
  context.retain = retainDescriptor;
  context.release = releaseDescriptor;
  context.getFileDescriptor = descriptorOf;
  context.getEvents = eventsOf;
  context.perform = performDescriptor;
  CFRunLoopSourceRef source =
      CFRunLoopSourceCreate(allocator, order, reinterpret_cast<CFRunLoopSourceContext *>(&context));
  descriptor->source = source;
  return source;
}
