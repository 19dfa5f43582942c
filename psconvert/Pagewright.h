// Pagewright: the conversion service's object for one client connection, and the handlers through
// which XPC reaches it.
#pragma once

#include <CoreGraphics/CGPSConverter.h>
#include <dispatch/dispatch.h>
#include <xpc/xpc.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

class Pagewright {
public:
  // Installs HandleEvent as a new client connection's event handler and resumes it.
  static void Listener(xpc_connection_t connection);
  // An error event (the client cancelled or went away) cancels the connection's conversions;
  // messages without a "msg" string are ignored; the others go to the connection's object, made
  // on first use.
  static void HandleEvent(xpc_connection_t connection, xpc_object_t event);
  // A new object for the connection, stored as its context with Finalizer as its finalizer.
  static Pagewright *Create(xpc_connection_t connection);
  // Deletes a connection's object; a null context is ignored.
  static void Finalizer(void *context);

  ~Pagewright();
  Pagewright(const Pagewright &) = delete;
  Pagewright &operator=(const Pagewright &) = delete;

  // Answers "convert" with the PDF of "PSData" (one retry), or, when both attempts fail, with a
  // reply without "PDFData" whose "Error" string says why; anything else gets no reply, and
  // neither does a client that went away. The conversion runs on the connection's own serial
  // queue, in a slot of the process's cap, so that the connection's events (its cancel among
  // them) still arrive meanwhile.
  void HandleEvent(xpc_connection_t connection, xpc_object_t message, const char *msg);
  // Ends the running conversion (its interpreter killed) and drops the waiting ones.
  void Cancel();
  // Converts length bytes; on success *pdfData is new XPC data holding the PDF, on failure
  // failure() says why.
  bool ConvertData(const void *bytes, size_t length, xpc_object_t *pdfData);

  CGPSConverterRef converter() const { return converter_; }
  const std::string &failure() const { return failure_; }

  // Called before each conversion attempt, so tests can see which object and converter serve
  // a request; none by default.
  using ConversionObserver = std::function<void(const Pagewright &pagewright)>;
  static void SetConversionObserver(ConversionObserver observer);

  // How long the service may work on one request once it has its slot: two attempts within the
  // converter's time limit, and time to start the service and carry the data.
  static std::chrono::seconds RequestTimeLimit();

  // Conversions of the whole process running now, and waiting for a slot.
  static size_t ConversionsRunning();
  static size_t ConversionsWaiting();

private:
  Pagewright();
  void Serve(xpc_connection_t connection, xpc_object_t message);
  // The converter's noteMessage: keeps why its conversion failed.
  static void NoteFailure(void *info, CFStringRef message);

  CGPSConverterRef converter_;
  dispatch_queue_t work_;
  std::atomic<bool> cancelled_{false};
  // Written and read on work_ only.
  std::string failure_;
};
