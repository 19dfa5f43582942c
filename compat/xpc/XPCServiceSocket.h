// The Unix-domain sockets of services: binding a service's socket, connecting to it, and checking
// that the process at the other end is this user's.
#pragma once

#include <string>

namespace tbx_xpc {

enum class ConnectOutcome {
  connected,
  noInstance, // no socket, or nobody listening on it: the service may be started
  refused,    // the socket or its peer is not this user's, or the path cannot be used
};

// Connects to the socket at path; the descriptor goes to descriptor when connected.
ConnectOutcome connectServiceSocket(const std::string &path, int &descriptor, std::string &error);
// A listening socket at path (mode 0600), replacing a stale socket left there; -1 with the
// reason in error when it cannot be made.
int bindServiceSocket(const std::string &path, std::string &error);
// True when the peer of a connected socket runs as this process's user.
bool peerIsThisUser(int descriptor);

} // namespace tbx_xpc
