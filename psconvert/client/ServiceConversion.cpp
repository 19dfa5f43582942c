// One conversion request to Pagewright: the handlers run on a private queue and tell the waiting
// caller through a semaphore; a reply that comes after the wait has ended changes nothing.
#include "psconvert/client/ServiceConversion.h"

#include "psconvert/PagewrightServiceName.h"

#include "compat/xpc/XPCMessageCodec.h"

#include <dispatch/dispatch.h>
#include <xpc/xpc.h>

#include <memory>
#include <string>

namespace {

// Sends a PostScript program to the service and turns its asynchronous answer into a blocking call
// with a time limit. The connection's events and the reply run on one serial queue and record the
// outcome in this shared state, which therefore needs no lock. Whichever comes first sets finished
// and signals the caller; later handlers see finished and leave the caller's buffer and the
// semaphore alone. The failure starts as connectionEnded, so an error needs to set no kind.
struct ConversionState {
  bool finished = false;
  bool succeeded = false;
  ServiceConversionFailure failure;
};

xpc_object_t convertRequest(dispatch_data_t program) {
  xpc_object_t request = xpc_dictionary_create(nullptr, nullptr, 0);
  xpc_dictionary_set_string(request, "msg", "convert");
  xpc_object_t data = xpc_data_create_with_dispatch_data(program);
  xpc_dictionary_set_value(request, "PSData", data);
  // The dictionary keeps its own reference to the data; the caller owns the returned request.
  xpc_release(data);
  return request;
}

} // namespace

size_t largestServiceProgram() {
  dispatch_data_t empty =
      dispatch_data_create(nullptr, 0, nullptr, DISPATCH_DATA_DESTRUCTOR_DEFAULT);
  xpc_object_t request = convertRequest(empty);
  dispatch_release(empty);
  // Encoding a request with an empty program measures everything but the program; the frame header
  // is taken off because it does not count towards the limit. With a limit of 1000 and 100 bytes
  // besides, 900 are left.
  const size_t besides =
      tbx_xpc::encodeMessage(*tbx_xpc::asDictionary(request), tbx_xpc::MessageRoute{}).size() -
      tbx_xpc::kFrameHeaderLength;
  xpc_release(request);
  const size_t largest = tbx_xpc::maximumFrameLength();
  // The sizes are unsigned, so the comparison prevents a wrap to a huge value.
  return largest > besides ? largest - besides : 0;
}

bool convertPostScriptThroughService(const UInt8 *program, size_t length, CFMutableDataRef pdf,
                                     std::chrono::nanoseconds wait,
                                     ServiceConversionFailure *failure) {
  // The default destructor makes dispatch copy the bytes; a null program counts as empty whatever
  // its length.
  dispatch_data_t copy = dispatch_data_create(program, program ? length : 0, nullptr,
                                              DISPATCH_DATA_DESTRUCTOR_DEFAULT);
  if (!copy) {
    if (failure)
      *failure = {ServiceConversionFailure::Kind::refused,
                  "no memory for a program of " + std::to_string(length) + " bytes"};
    return false;
  }
  const bool converted = convertPostScriptThroughService(copy, pdf, wait, failure);
  dispatch_release(copy);
  return converted;
}

bool convertPostScriptThroughService(dispatch_data_t program, CFMutableDataRef pdf,
                                     std::chrono::nanoseconds wait,
                                     ServiceConversionFailure *failure) {
  dispatch_queue_t queue = dispatch_queue_create("pagewright-convert", DISPATCH_QUEUE_SERIAL);
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  auto state = std::make_shared<ConversionState>();

  xpc_connection_t connection = xpc_connection_create(kPagewrightServiceName, queue);
  // The handlers share ownership of the state, so one that runs after this call has returned can
  // still read finished.
  xpc_connection_set_event_handler(connection, [state, done](xpc_object_t event) {
    if (state->finished)
      return;
    if (xpc_get_type(event) == XPC_TYPE_ERROR) {
      state->finished = true;
      dispatch_semaphore_signal(done);
    }
  });
  xpc_connection_resume(connection);

  xpc_object_t request = convertRequest(program);
  xpc_connection_send_message_with_reply(
      connection, request, queue, [state, done, pdf](xpc_object_t reply) {
        if (state->finished)
          return;
        size_t pdfLength = 0;
        // An error object can arrive in place of a reply; it is no dictionary, so the failure
        // stays connectionEnded.
        const bool isDictionary = xpc_get_type(reply) == XPC_TYPE_DICTIONARY;
        const void *bytes =
            isDictionary ? xpc_dictionary_get_data(reply, "PDFData", &pdfLength) : nullptr;
        if (bytes) {
          CFDataAppendBytes(pdf, static_cast<const UInt8 *>(bytes),
                            static_cast<CFIndex>(pdfLength));
          state->succeeded = true;
        } else if (isDictionary) {
          const char *text = xpc_dictionary_get_string(reply, "Error");
          state->failure = {ServiceConversionFailure::Kind::refused,
                            text ? text : "the service did not say why"};
        }
        state->finished = true;
        dispatch_semaphore_signal(done);
      });

  // The wait blocks the calling thread while the handlers run on the private queue.
  const bool answered =
      dispatch_semaphore_wait(done, dispatch_time(DISPATCH_TIME_NOW, wait.count())) == 0;
  // Finish under the queue, so that a late reply finds the request finished and appends nothing.
  dispatch_sync(queue, [state] { state->finished = true; });
  // No handler changes the state from here on. A PDF that arrived between the timeout and the line
  // above was already appended, so it counts as success; a refusal in that gap is still reported
  // as timedOut.
  bool succeeded = state->succeeded;
  if (failure && !succeeded)
    *failure = answered ? state->failure
                        : ServiceConversionFailure{ServiceConversionFailure::Kind::timedOut, {}};

  // Cancelling is what tells the service to stop a request that was given up; the error event it
  // causes here finds the request finished.
  xpc_connection_cancel(connection);
  xpc_release(connection);
  xpc_release(request);
  dispatch_release(done);
  dispatch_release(queue);
  return succeeded;
}
