// Starting, waiting for and stopping a peer program that runs beside a test.
#include "tests/support/BackgroundPeer.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace tbx_test {

namespace {

// Checks at least once, so a wait of 0 is a plain poll. True means the child has been reaped, and
// its pid must not be signalled or waited for again.
bool finished(pid_t pid, int waitSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  do {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

} // namespace

BackgroundPeer::BackgroundPeer(std::vector<std::string> command) {
  std::vector<char *> argv;
  // The pointers borrow the strings' own buffers, so command must stay unchanged until execv.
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
    // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  // While this copy stayed open, a peer that died early would never give end of file below.
  close(output[1]);
  std::string line;
  pollfd entry{output[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&entry, 1, 30'000) > 0) {
    char buffer[64];
    const ssize_t count = read(output[0], buffer, sizeof buffer);
    if (count <= 0)
      break;
    line.append(buffer, static_cast<size_t>(count));
  }
  close(output[0]);
  // Parsing stops at the newline: "8025\n" gives 8025, while no output gives 0 and throws.
  port_ = std::atoi(line.c_str());
  if (port_ <= 0)
    throw std::runtime_error("the peer " + command.front() + " did not start: " + line);
}

BackgroundPeer::~BackgroundPeer() {
  if (pid_ > 0 && !finished(pid_, 0)) {
    kill(pid_, SIGTERM);
    if (!finished(pid_, 10)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
}

bool BackgroundPeer::waitForExit(int waitSeconds) {
  // Forgetting the reaped pid keeps the destructor from signalling it and makes later calls return
  // true at once.
  if (pid_ > 0 && finished(pid_, waitSeconds))
    pid_ = -1;
  return pid_ <= 0;
}

} // namespace tbx_test
