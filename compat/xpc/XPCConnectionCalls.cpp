// The C calls on XPC connections.
#include "XPCConnection.h"

using tbx_xpc::asConnection;

// A null object or one of another type comes out as null, so every call below that goes through
// here does nothing, or returns null, for such an argument.
_xpc_connection_s *tbx_xpc::asConnection(xpc_object_t object) {
  return object && object->type == XPC_TYPE_CONNECTION ? static_cast<_xpc_connection_s *>(object)
                                                       : nullptr;
}

xpc_connection_t xpc_connection_create(const char *name, dispatch_queue_t targetQueue) {
  // A null or empty name yields no connection, and the null returned here can be passed to the
  // other calls, which ignore it.
  if (!name || !*name)
    return nullptr;
  return new _xpc_connection_s(name, targetQueue);
}

void xpc_connection_set_event_handler(xpc_connection_t connection, xpc_handler_t handler) {
  if (auto *target = asConnection(connection))
    target->setEventHandler(std::move(handler));
}

void xpc_connection_resume(xpc_connection_t connection) {
  if (auto *target = asConnection(connection))
    target->resume();
}

void xpc_connection_send_message(xpc_connection_t connection, xpc_object_t message) {
  // No reply queue and no handler are given; otherwise this takes the same path as the call with a
  // reply.
  if (auto *target = asConnection(connection))
    target->send(message, nullptr, nullptr);
}

void xpc_connection_send_message_with_reply(xpc_connection_t connection, xpc_object_t message,
                                            dispatch_queue_t replyQueue, xpc_handler_t handler) {
  // When connection is none, the handler is destroyed without having been called.
  if (auto *target = asConnection(connection))
    target->send(message, replyQueue, std::move(handler));
}

void xpc_connection_cancel(xpc_connection_t connection) {
  if (auto *target = asConnection(connection))
    target->cancel();
}

void xpc_connection_set_context(xpc_connection_t connection, void *context) {
  if (auto *target = asConnection(connection))
    target->context = context;
}

void *xpc_connection_get_context(xpc_connection_t connection) {
  auto *source = asConnection(connection);
  // Null means either that no context was set or that the argument is no connection.
  return source ? source->context : nullptr;
}

void xpc_connection_set_finalizer_f(xpc_connection_t connection, xpc_finalizer_t finalizer) {
  if (auto *target = asConnection(connection))
    target->finalizer = finalizer;
}

const char *xpc_connection_get_name(xpc_connection_t connection) {
  auto *source = asConnection(connection);
  // The pointer leads into the connection's own constant string, so it must not be used after the
  // connection is gone. An empty name is reported as null.
  return source && !source->name.empty() ? source->name.c_str() : nullptr;
}
