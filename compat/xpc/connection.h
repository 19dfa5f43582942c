// Stands in for XPC connections: a client connects to a service by name, a service receives its
// clients' connections through xpc_main. The events of one connection reach its handler one at a
// time, in order, on its target queue.
#pragma once

#include <dispatch/dispatch.h>
#include <xpc/xpc.h>

// A connection is an XPC object of type XPC_TYPE_CONNECTION.
typedef xpc_object_t xpc_connection_t;
typedef std::function<void(xpc_connection_t connection)> xpc_connection_handler_t;
typedef void (*xpc_finalizer_t)(void *value);

// A connection to the service whose bundle identifier is name, its events delivered on
// targetQueue (a private serial queue when null). Nothing happens before xpc_connection_resume;
// the caller releases the connection after cancelling it.
xpc_connection_t xpc_connection_create(const char *name, dispatch_queue_t targetQueue);
// Receives messages and error events (XPC_TYPE_ERROR); set before resuming.
void xpc_connection_set_event_handler(xpc_connection_t connection, xpc_handler_t handler);
// Starts the connection. A client connects to its service, starting it when no instance answers;
// when that fails, the event handler receives XPC_ERROR_CONNECTION_INVALID.
void xpc_connection_resume(xpc_connection_t connection);
// Sends a message; the peer's event handler receives it.
void xpc_connection_send_message(xpc_connection_t connection, xpc_object_t message);
// Sends a message and runs handler on replyQueue (the connection's queue when null) with the
// reply, or with XPC_ERROR_CONNECTION_INTERRUPTED or _INVALID when none can come.
void xpc_connection_send_message_with_reply(xpc_connection_t connection, xpc_object_t message,
                                            dispatch_queue_t replyQueue, xpc_handler_t handler);
// Ends the connection: the event handler receives XPC_ERROR_CONNECTION_INVALID once, every
// pending reply handler receives it too, and nothing else is delivered afterwards.
void xpc_connection_cancel(xpc_connection_t connection);

void xpc_connection_set_context(xpc_connection_t connection, void *context);
void *xpc_connection_get_context(xpc_connection_t connection);
// Called once with the context when the connection is torn down.
void xpc_connection_set_finalizer_f(xpc_connection_t connection, xpc_finalizer_t finalizer);
// The name the connection was created with (null for a service's client connection).
const char *xpc_connection_get_name(xpc_connection_t connection);

// Serves the service this program is: each client connection is handed to handler, which sets
// its event handler and resumes it. Never returns; the system ends a service that stays idle.
[[noreturn]] void xpc_main(xpc_connection_handler_t handler);
