// A test service: answers "pid" with its process id, "echo" with the "payload" it got, and ends
// itself abruptly on "die".
#include <xpc/xpc.h>

#include <unistd.h>

#include <cstring>

namespace {

void handleMessage(xpc_connection_t connection, xpc_object_t message) {
  if (xpc_get_type(message) != XPC_TYPE_DICTIONARY)
    return;
  const char *command = xpc_dictionary_get_string(message, "msg");
  if (!command)
    return;
  if (std::strcmp(command, "die") == 0)
    _exit(3);
  xpc_object_t reply = xpc_dictionary_create_reply(message);
  if (!reply)
    return;
  if (std::strcmp(command, "pid") == 0) {
    xpc_dictionary_set_int64(reply, "pid", getpid());
  } else if (std::strcmp(command, "echo") == 0) {
    size_t length = 0;
    const void *payload = xpc_dictionary_get_data(message, "payload", &length);
    xpc_dictionary_set_data(reply, "payload", payload, length);
  }
  xpc_connection_send_message(connection, reply);
  xpc_release(reply);
}

} // namespace

int main() {
  xpc_main([](xpc_connection_t connection) {
    xpc_connection_set_event_handler(
        connection, [connection](xpc_object_t event) { handleMessage(connection, event); });
    xpc_connection_resume(connection);
  });
}
