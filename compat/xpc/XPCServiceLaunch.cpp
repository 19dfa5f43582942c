// Starting services: under the service's lock, a client that finds no instance binds the
// service's socket and starts the bundle's executable on it, detached from itself.
#include "XPCServiceLaunch.h"

#include "XPCServiceLocation.h"
#include "XPCServiceSocket.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char **environ;

namespace tbx_xpc {
namespace {

constexpr int kServiceListenDescriptor = 3;

// Starts executable in a new session as a grandchild that init adopts, so the client neither
// waits for it nor leaves a zombie. The service gets the listening socket as descriptor 3 and
// /dev/null as its standard streams; no other descriptor of the client crosses.
bool startDetached(const std::string &executable, const std::string &name, int listening,
                   std::string &error) {
  std::vector<std::string> environment;
  for (char **entry = environ; entry && *entry; ++entry) {
    if (std::strncmp(*entry, "TBX_XPC_LISTEN_FD=", 18) != 0 &&
        std::strncmp(*entry, "TBX_XPC_SERVICE_NAME=", 21) != 0)
      environment.emplace_back(*entry);
  }
  environment.push_back(std::string(kListenDescriptorVariable) + "=" +
                        std::to_string(kServiceListenDescriptor));
  environment.push_back(std::string(kServiceNameVariable) + "=" + name);
  std::vector<char *> environmentPointers;
  for (auto &entry : environment)
    environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);
  std::string program = executable;
  char *arguments[] = {program.data(), nullptr};

  pid_t child = fork();
  if (child < 0) {
    error = std::string("cannot start ") + executable + ": " + std::strerror(errno);
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on: the client may have other threads.
    setsid();
    pid_t service = fork();
    if (service != 0)
      _exit(service < 0 ? 1 : 0);
    if (listening == kServiceListenDescriptor)
      fcntl(listening, F_SETFD, 0);
    else if (dup2(listening, kServiceListenDescriptor) < 0)
      _exit(127);
    int nothing = open("/dev/null", O_RDWR);
    if (nothing < 0)
      _exit(127);
    for (int stream = 0; stream < 3; ++stream)
      dup2(nothing, stream);
    close_range(kServiceListenDescriptor + 1, ~0u, 0);
    execve(program.c_str(), arguments, environmentPointers.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "cannot start " + executable;
    return false;
  }
  return true;
}

} // namespace

int connectToService(const std::string &name, std::string &error) {
  std::optional<std::string> folder = privateServiceFolder(error);
  if (!folder)
    return -1;
  std::string socketPath = serviceSocketPath(*folder, name);
  ServiceLock lock(*folder, name);
  if (!lock.held()) {
    error = "cannot lock " + serviceLockPath(*folder, name) + ": " + std::strerror(errno);
    return -1;
  }
  int descriptor = -1;
  ConnectOutcome outcome = connectServiceSocket(socketPath, descriptor, error);
  if (outcome != ConnectOutcome::noInstance)
    return descriptor;

  std::optional<std::string> executable = serviceExecutable(name, error);
  if (!executable)
    return -1;
  int listening = bindServiceSocket(socketPath, error);
  if (listening < 0)
    return -1;
  bool started = startDetached(*executable, name, listening, error);
  close(listening);
  if (!started) {
    unlink(socketPath.c_str());
    return -1;
  }
  // The socket listens already, so the connection waits in its backlog until the service
  // accepts it.
  if (connectServiceSocket(socketPath, descriptor, error) != ConnectOutcome::connected) {
    if (error.empty())
      error = "the service " + name + " does not answer";
    return -1;
  }
  return descriptor;
}

} // namespace tbx_xpc
