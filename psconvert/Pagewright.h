// Pagewright: the conversion service's object for one client connection, and the handlers through
// which XPC reaches it.
#pragma once

#include <CoreGraphics/CGPSConverter.h>
#include <xpc/xpc.h>

#include <cstddef>
#include <functional>

class Pagewright {
public:
  // Installs HandleEvent as a new client connection's event handler and resumes it.
  static void Listener(xpc_connection_t connection);
  // Ignores error events and messages without a "msg" string; passes the others to the
  // connection's object, made on first use.
  static void HandleEvent(xpc_connection_t connection, xpc_object_t event);
  // A new object for the connection, stored as its context with Finalizer as its finalizer.
  static Pagewright *Create(xpc_connection_t connection);
  // Deletes a connection's object; a null context is ignored.
  static void Finalizer(void *context);

  ~Pagewright();
  Pagewright(const Pagewright &) = delete;
  Pagewright &operator=(const Pagewright &) = delete;

  // Answers "convert" with the PDF of "PSData" (one retry); anything else gets no reply.
  void HandleEvent(xpc_connection_t connection, xpc_object_t message, const char *msg);
  // Converts length bytes; on success *pdfData is new XPC data holding the PDF.
  bool ConvertData(const void *bytes, size_t length, xpc_object_t *pdfData);

  CGPSConverterRef converter() const { return converter_; }

  // Called before each conversion attempt, so tests can see which object and converter serve
  // a request; none by default.
  using ConversionObserver = std::function<void(const Pagewright &pagewright)>;
  static void SetConversionObserver(ConversionObserver observer);

private:
  Pagewright();

  CGPSConverterRef converter_;
};
