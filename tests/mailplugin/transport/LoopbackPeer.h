// A scripted peer process on 127.0.0.1 for the transport tests, always stopped at the end.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BackgroundPeer.h"
#include "tests/support/Namespaces.h"

namespace transport_test {

class LoopbackPeer {
public:
  // Starts the peer with its actions (a JSON list, see peers/scripted_peer.py) and waits for its
  // port; throws std::runtime_error when it does not start.
  explicit LoopbackPeer(const std::string &actionsJSON);
  // Starts another peer script (a path under the source tree's tests/, such as
  // "support/tls_peer.py") with its arguments; the capture file's path is added as the last
  // argument.
  LoopbackPeer(const std::string &script, std::vector<std::string> arguments);
  LoopbackPeer(const LoopbackPeer &) = delete;
  LoopbackPeer &operator=(const LoopbackPeer &) = delete;
  ~LoopbackPeer();

  int port() const;
  // Waits for the peer to finish its actions (at most the given seconds) and answers every
  // byte it received.
  std::string received(int waitSeconds = 30);

private:
  std::unique_ptr<tbx_test::BackgroundPeer> peer_;
  std::filesystem::path folder_;
};

// A port on 127.0.0.1 that nothing listens on.
int unusedPort();

using tbx_test::runCommand;
using tbx_test::runInNamespaces;

} // namespace transport_test
