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

bool finished(pid_t pid, int waitSeconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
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
  std::vector<char *> argv;
  for (std::string &argument : command)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  int output[2];
  if (pipe(output) != 0)
    throw std::runtime_error("cannot make the peer's pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  std::string line;
  pollfd entry{output[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&entry, 1, 30'000) > 0) {
    char buffer[64];
    ssize_t count = read(output[0], buffer, sizeof buffer);
    if (count <= 0)
      break;
    line.append(buffer, static_cast<size_t>(count));
  }
  close(output[0]);
  port_ = std::atoi(line.c_str());
  if (port_ <= 0)
    throw std::runtime_error("the scripted peer did not start: " + line);
}

LoopbackPeer::~LoopbackPeer() {
  if (pid_ > 0 && !finished(pid_, 0)) {
    kill(pid_, SIGTERM);
    if (!finished(pid_, 10)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string LoopbackPeer::received(int waitSeconds) {
  if (pid_ > 0 && finished(pid_, waitSeconds))
    pid_ = -1;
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
