// Connecting a client to its service, starting the service when no instance answers.
#pragma once

#include <string>

namespace tbx_xpc {

// The environment through which a started service receives its listening socket and name.
constexpr const char *kListenDescriptorVariable = "TBX_XPC_LISTEN_FD";
constexpr const char *kServiceNameVariable = "TBX_XPC_SERVICE_NAME";

// A connected socket to the service named name, or -1 with the reason in error. Clients that
// connect at the same moment start one instance between them.
int connectToService(const std::string &name, std::string &error);

} // namespace tbx_xpc
