// Service sockets: owner-only files in the private folder, peers checked by their credentials.
#include "XPCServiceSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tbx_xpc {
namespace {

// The path needs room for its terminator, hence >= in the test: with the 108 bytes Linux gives
// sun_path, 107 characters fit and 108 are refused. The copy of size() + 1 bytes takes the
// terminator along.
bool addressOf(const std::string &path, sockaddr_un &address, std::string &error) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    error = "the socket path " + path + " is too long";
    return false;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

} // namespace

// The kernel supplies these credentials, so they do not depend on anything the peer sends. If they
// cannot be read, the answer is false, as for a stranger.
bool peerIsThisUser(int descriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  return getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
         credentials.uid == geteuid();
}

// The outcome tells the caller what it may do next: noInstance leaves room to start the service,
// and error is then not set; refused comes with a reason in error.
ConnectOutcome connectServiceSocket(const std::string &path, int &descriptor, std::string &error) {
  descriptor = -1;
  sockaddr_un address;
  if (!addressOf(path, address, error))
    return ConnectOutcome::refused;
  struct stat status {};
  // lstat looks at the entry itself, so a symbolic link is refused as no socket even when it
  // points to one.
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT)
      return ConnectOutcome::noInstance;
    error = "cannot examine " + path + ": " + std::strerror(errno);
    return ConnectOutcome::refused;
  }
  if (!S_ISSOCK(status.st_mode) || status.st_uid != geteuid()) {
    error = path + " is not a socket of this user";
    return ConnectOutcome::refused;
  }
  int candidate = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (candidate < 0) {
    error = std::string("cannot create a socket: ") + std::strerror(errno);
    return ConnectOutcome::refused;
  }
  if (connect(candidate, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
    // Saved first, because close may change errno.
    int failure = errno;
    close(candidate);
    // ECONNREFUSED means a socket file with nobody listening behind it. ENOENT means the file went
    // away after lstat saw it, as happens when an idle service unlinks its socket just then.
    if (failure == ECONNREFUSED || failure == ENOENT)
      return ConnectOutcome::noInstance;
    error = "cannot connect to " + path + ": " + std::strerror(failure);
    return ConnectOutcome::refused;
  }
  // The earlier check covered the owner of the file; this one covers the process that listens on
  // it.
  if (!peerIsThisUser(candidate)) {
    close(candidate);
    error = "the service at " + path + " runs as another user";
    return ConnectOutcome::refused;
  }
  // Set only after every check has passed, so with any other outcome the caller holds -1 and has
  // nothing to close.
  descriptor = candidate;
  return ConnectOutcome::connected;
}

// Call it with the service's ServiceLock taken and after trying to connect, as
// XPCServiceListener::start does: the unlink below does not look whether somebody still listens on
// the old socket.
int bindServiceSocket(const std::string &path, std::string &error) {
  sockaddr_un address;
  if (!addressOf(path, address, error))
    return -1;
  struct stat status {};
  if (lstat(path.c_str(), &status) == 0) {
    if (!S_ISSOCK(status.st_mode)) {
      error = path + " exists and is not a socket";
      return -1;
    }
    // bind fails with EADDRINUSE on an existing path, even when the process that made the socket
    // is long gone.
    unlink(path.c_str());
  }
  int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    error = std::string("cannot create a socket: ") + std::strerror(errno);
    return -1;
  }
  // The folder already keeps others out; the mode says so on the socket too.
  if (bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      chmod(path.c_str(), 0600) != 0 || listen(descriptor, SOMAXCONN) != 0) {
    // Composed before close and unlink, either of which may overwrite errno.
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    close(descriptor);
    unlink(path.c_str());
    return -1;
  }
  return descriptor;
}

} // namespace tbx_xpc
