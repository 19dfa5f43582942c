// A peer program that runs beside a test (a scripted responder, a mail server) and tells the test
// its port on its first line of output; stopped when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tbx_test {

class BackgroundPeer {
public:
  // Starts argv (argv[0] a full path) and waits for its port; throws std::runtime_error when it
  // does not start.
  explicit BackgroundPeer(std::vector<std::string> argv);
  BackgroundPeer(const BackgroundPeer &) = delete;
  BackgroundPeer &operator=(const BackgroundPeer &) = delete;
  // Ends a peer still running: SIGTERM, then SIGKILL after ten seconds.
  ~BackgroundPeer();

  int port() const { return port_; }
  // Waits at most the given seconds for the peer to end by itself; true when it has.
  bool waitForExit(int waitSeconds);

private:
  pid_t pid_ = -1;
  int port_ = 0;
};

} // namespace tbx_test
