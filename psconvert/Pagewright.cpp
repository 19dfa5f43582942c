// The conversion service's handlers: one Pagewright per client connection, created on the first
// valid message and deleted by the connection's finalizer.
#include "psconvert/Pagewright.h"

#include "psconvert/ConversionSlots.h"

#include <CoreFoundation/CFData.h>
#include <CoreGraphics/CGPostScriptInterpreter.h>

#include <cstring>
#include <mutex>

namespace {

// Turns the PostScript a client sends over XPC into PDF replies. Events arrive on the connection,
// which finds or makes its object; a request is queued on that object's serial queue, where Serve
// takes a process-wide slot, runs ConvertData up to twice and replies. Cancel runs outside that
// queue, so it reaches the work through the atomic cancelled_ flag, the slots' wake-up and the
// converter's abort. The observer is shared by the whole process and guarded by its own mutex.
std::mutex observerMutex;
Pagewright::ConversionObserver conversionObserver;

} // namespace

void Pagewright::SetConversionObserver(ConversionObserver observer) {
  std::lock_guard lock(observerMutex);
  conversionObserver = std::move(observer);
}

Pagewright::Pagewright()
    : work_(dispatch_queue_create("pagewright conversions", DISPATCH_QUEUE_SERIAL)) {
  // The object passes itself as the converter's info pointer, which is how NoteFailure finds the
  // failure_ to fill.
  CGPSConverterCallbacks callbacks{};
  callbacks.noteMessage = NoteFailure;
  converter_ = CGPSConverterCreate(this, &callbacks, nullptr);
}

// A later message replaces an earlier one. One that does not fit in 1024 bytes with its terminator
// is dropped, and Serve then falls back to its general text.
void Pagewright::NoteFailure(void *info, CFStringRef message) {
  char text[1024];
  if (CFStringGetCString(message, text, sizeof text, kCFStringEncodingUTF8))
    static_cast<Pagewright *>(info)->failure_ = text;
}

Pagewright::~Pagewright() {
  if (converter_)
    CFRelease(converter_);
  dispatch_release(work_);
}

// The limit is rounded up to whole seconds before doubling: 1.5 s becomes 2, giving 2 * 2 + 5 = 9
// seconds.
std::chrono::seconds Pagewright::RequestTimeLimit() {
  constexpr std::chrono::seconds kStartAndTransfer(5);
  return 2 * std::chrono::ceil<std::chrono::seconds>(
                 tbx_cg::postScriptLimitsFromEnvironment().time) +
         kStartAndTransfer;
}

size_t Pagewright::ConversionsRunning() {
  return ConversionSlots::shared().running();
}

size_t Pagewright::ConversionsWaiting() {
  return ConversionSlots::shared().waiting();
}

void Pagewright::Listener(xpc_connection_t connection) {
  xpc_connection_set_event_handler(
      connection, [connection](xpc_object_t event) { HandleEvent(connection, event); });
  xpc_connection_resume(connection);
}

void Pagewright::HandleEvent(xpc_connection_t connection, xpc_object_t event) {
  if (xpc_get_type(event) == XPC_TYPE_ERROR) {
    // No context means no message has made an object yet, so there is nothing to cancel.
    if (auto *pagewright = static_cast<Pagewright *>(xpc_connection_get_context(connection)))
      pagewright->Cancel();
    return;
  }
  const char *msg = xpc_dictionary_get_string(event, "msg");
  if (!msg)
    return;
  auto *pagewright = static_cast<Pagewright *>(xpc_connection_get_context(connection));
  if (!pagewright)
    pagewright = Create(connection);
  pagewright->HandleEvent(connection, event, msg);
}

Pagewright *Pagewright::Create(xpc_connection_t connection) {
  auto *pagewright = new Pagewright;
  xpc_connection_set_context(connection, pagewright);
  xpc_connection_set_finalizer_f(connection, Finalizer);
  return pagewright;
}

void Pagewright::Finalizer(void *context) {
  delete static_cast<Pagewright *>(context);
}

void Pagewright::HandleEvent(xpc_connection_t connection, xpc_object_t message, const char *msg) {
  if (std::strcmp(msg, "convert") != 0)
    return;
  // The work holds the connection, and with it this object, until it is done.
  xpc_retain(connection);
  // The message must outlive this handler, because the queued work reads its bytes and builds the
  // reply from it.
  xpc_retain(message);
  dispatch_async(work_, [this, connection, message] {
    Serve(connection, message);
    // The connection is released last: that may run the finalizer and delete this object, so
    // nothing may use it afterwards.
    xpc_release(message);
    xpc_release(connection);
  });
}

void Pagewright::Serve(xpc_connection_t connection, xpc_object_t message) {
  // One slot covers both attempts, so a retry does not queue again.
  const ConversionSlot slot(cancelled_);
  if (!slot.held())
    return;
  size_t length = 0;
  const void *bytes = xpc_dictionary_get_data(message, "PSData", &length);
  xpc_object_t pdfData = nullptr;
  const bool converted =
      ConvertData(bytes, length, &pdfData) || (!cancelled_ && ConvertData(bytes, length, &pdfData));
  // A client that went away hears nothing; any other learns of a failure at once, from a reply
  // without "PDFData" that says why.
  if (!converted && cancelled_)
    return;
  // Null when the sender asked for no reply; the PDF is then just released below.
  xpc_object_t reply = xpc_dictionary_create_reply(message);
  if (reply) {
    if (converted)
      xpc_dictionary_set_value(reply, "PDFData", pdfData);
    else
      xpc_dictionary_set_string(reply, "Error",
                                failure_.empty() ? "the conversion failed" : failure_.c_str());
    xpc_connection_send_message(connection, reply);
    xpc_release(reply);
  }
  if (pdfData)
    xpc_release(pdfData);
}

void Pagewright::Cancel() {
  // The flag is set before the wake-up and the abort, so a woken waiter gives up and an aborted
  // attempt is not retried. It is not reset, so requests still queued end without a slot.
  cancelled_ = true;
  ConversionSlots::shared().wakeWaiters();
  CGPSConverterAbort(converter_);
}

bool Pagewright::ConvertData(const void *bytes, size_t length, xpc_object_t *pdfData) {
  {
    // The observer runs under the lock, so it must not call SetConversionObserver.
    std::lock_guard lock(observerMutex);
    if (conversionObserver)
      conversionObserver(*this);
  }
  // Clearing keeps an earlier attempt's reason out of this one's; the client is told the reason of
  // the last attempt.
  failure_.clear();
  // The provider borrows the bytes, which stay valid because Serve's message is retained.
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes, length, nullptr);
  CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
  CGDataConsumerRef consumer = CGDataConsumerCreateWithCFData(pdf);
  bool converted = CGPSConverterConvert(converter_, provider, consumer, nullptr);
  CGDataConsumerRelease(consumer);
  CGDataProviderRelease(provider);
  if (converted) {
    // The reply holds the PDF where the interpreter's output was read to, not a copy of it.
    dispatch_data_t bytes =
        dispatch_data_create(CFDataGetBytePtr(pdf), static_cast<size_t>(CFDataGetLength(pdf)),
                             nullptr, [pdf] { CFRelease(pdf); });
    *pdfData = xpc_data_create_with_dispatch_data(bytes);
    dispatch_release(bytes);
  } else {
    CFRelease(pdf);
  }
  return converted;
}
