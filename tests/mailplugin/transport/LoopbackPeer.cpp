// The scripted peer process and the namespace runner of the transport tests.
#include "LoopbackPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace transport_test {

namespace {

std::string readAll(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t count;
  while ((count = read(descriptor, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(count));
  return text;
}

} // namespace

LoopbackPeer::LoopbackPeer(const std::string &actionsJSON)
    : LoopbackPeer("scripted_peer.py", {actionsJSON}) {}

LoopbackPeer::LoopbackPeer(const std::string &script, std::vector<std::string> arguments) {
  char pattern[] = "/tmp/tbx-peer-XXXXXX";
  if (!mkdtemp(pattern))
    throw std::runtime_error("cannot make the peer's folder");
  folder_ = pattern;
  std::vector<std::string> command = {"/usr/bin/python3", std::string(TBX_SOURCE_DIR) +
                                                              "/tests/mailplugin/transport/peers/" +
                                                              script};
  command.insert(command.end(), arguments.begin(), arguments.end());
  command.push_back((folder_ / "received").string());
  peer_ = std::make_unique<tbx_test::BackgroundPeer>(command);
}

LoopbackPeer::~LoopbackPeer() {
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

void runCommand(const std::string &command) {
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("command failed: " + command);
}

std::string runInNamespaces(int flags, const std::function<void()> &setup,
                            const std::function<std::string()> &body) {
  int output[2];
  if (pipe(output) != 0)
    return "child failed: no pipe";
  pid_t child = fork();
  if (child == 0) {
    close(output[0]);
    std::string answer;
    try {
      if (unshare(flags) != 0)
        throw std::runtime_error("unshare failed");
      if ((flags & CLONE_NEWNS) && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        throw std::runtime_error("cannot make the mounts private");
      setup();
      answer = body();
    } catch (const std::exception &error) {
      answer = std::string("child failed: ") + error.what();
    }
    ssize_t ignored = write(output[1], answer.data(), answer.size());
    (void)ignored;
    close(output[1]);
    _exit(0);
  }
  close(output[1]);
  std::string answer = readAll(output[0]);
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status))
    return "child failed: it did not exit";
  return answer;
}

} // namespace transport_test
