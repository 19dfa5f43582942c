// A test service: answers "pid" with its process id, "echo" with the "payload" it got, ends
// itself abruptly on "die", and on "die-leaving-listener" ends abruptly while its listening
// socket stays open, never accepting, until the next client has connected to it: the moment in
// which a dying instance's socket outlives its connections, held open for as long as it takes.
#include <xpc/xpc.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

int listeningDescriptor() {
  for (int descriptor = 0; descriptor < 1024; ++descriptor) {
    int listening = 0;
    socklen_t length = sizeof listening;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening)
      return descriptor;
  }
  return -1;
}

// A child keeps only the listening socket and ends once a client waits on it (or after a minute,
// when none comes), which drops that client's connection unaccepted.
[[noreturn]] void dieLeavingListener() {
  const int listening = listeningDescriptor();
  if (listening >= 0 && fork() == 0) {
    // Only async-signal-safe calls here: the service has other threads.
    close_range(0, static_cast<unsigned>(listening) - 1, 0);
    close_range(static_cast<unsigned>(listening) + 1, ~0u, 0);
    pollfd waiting{listening, POLLIN, 0};
    poll(&waiting, 1, 60 * 1000);
    _exit(0);
  }
  _exit(3);
}

void handleMessage(xpc_connection_t connection, xpc_object_t message) {
  if (xpc_get_type(message) != XPC_TYPE_DICTIONARY)
    return;
  const char *command = xpc_dictionary_get_string(message, "msg");
  if (!command)
    return;
  if (std::strcmp(command, "die") == 0)
    _exit(3);
  if (std::strcmp(command, "die-leaving-listener") == 0)
    dieLeavingListener();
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
