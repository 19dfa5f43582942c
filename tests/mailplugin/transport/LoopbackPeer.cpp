// The scripted peer process of the transport tests.
#include "LoopbackPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace transport_test {

// Runs a Python script as the other end of a connection and keeps its record of what it received
// in a temporary folder of its own. The constructor starts the process, port() tells where to
// connect, and received() returns the record once the peer has finished. This form passes its
// actions to the scripted peer.
LoopbackPeer::LoopbackPeer(const std::string &actionsJSON)
    : LoopbackPeer("mailplugin/transport/peers/scripted_peer.py", {actionsJSON}) {}

LoopbackPeer::LoopbackPeer(const std::string &script, std::vector<std::string> arguments) {
  std::string pattern = (std::filesystem::temp_directory_path() / "tbx-peer-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make the peer's folder " + pattern);
  folder_ = pattern;
  std::vector<std::string> command = {"/usr/bin/python3",
                                      std::string(TBX_SOURCE_DIR) + "/tests/" + script};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // The record's path has to stay the last argument, after those of the caller.
  command.push_back((folder_ / "received").string());
  peer_ = std::make_unique<tbx_test::BackgroundPeer>(command);
}

LoopbackPeer::~LoopbackPeer() {
  // The process goes first, so that it cannot write into the folder while it is being removed.
  peer_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

int LoopbackPeer::port() const {
  return peer_->port();
}

std::string LoopbackPeer::received(int waitSeconds) {
  peer_->waitForExit(waitSeconds);
  std::ifstream file(folder_ / "received", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

int unusedPort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

} // namespace transport_test
