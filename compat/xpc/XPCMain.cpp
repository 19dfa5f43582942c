// xpc_main: a started service takes its listening socket from the client that started it; a
// service run by hand binds its own.
#include "XPCServiceLaunch.h"
#include "XPCServiceListener.h"
#include "XPCServiceLocation.h"
#include "XPCServiceSocket.h"

#include <CoreFoundation/CFBundle.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string serviceName() {
  if (const char *name = std::getenv(tbx_xpc::kServiceNameVariable); name && *name)
    return name;
  char buffer[1024];
  CFStringRef identifier = CFBundleGetIdentifier(CFBundleGetMainBundle());
  return identifier && CFStringGetCString(identifier, buffer, sizeof buffer, kCFStringEncodingUTF8)
             ? buffer
             : "";
}

int listeningSocket(const std::string &name) {
  if (const char *descriptor = std::getenv(tbx_xpc::kListenDescriptorVariable);
      descriptor && *descriptor) {
    int listening = std::atoi(descriptor);
    fcntl(listening, F_SETFD, FD_CLOEXEC);
    return listening;
  }
  std::string error;
  std::optional<std::string> folder = tbx_xpc::privateServiceFolder(error);
  if (!folder)
    return -1;
  tbx_xpc::ServiceLock lock(*folder, name);
  return tbx_xpc::bindServiceSocket(tbx_xpc::serviceSocketPath(*folder, name), error);
}

} // namespace

void xpc_main(xpc_connection_handler_t handler) {
  std::string name = serviceName();
  int listening = name.empty() ? -1 : listeningSocket(name);
  if (listening < 0)
    _exit(1);
  // What the service starts does not inherit the socket's description.
  unsetenv(tbx_xpc::kListenDescriptorVariable);
  unsetenv(tbx_xpc::kServiceNameVariable);
  XPCServiceListener::serveUntilIdle(listening, name, std::move(handler));
}
