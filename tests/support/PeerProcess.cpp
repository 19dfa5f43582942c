// Runs peer programs for cross-checks in tests.
#include "tests/support/PeerProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

// Starts a peer program with its three standard streams on pipes, then serves all of them from one
// poll loop until both outputs end, and only then collects the exit status. Pipe owns the
// descriptors and marks a closed end with -1, which the loop skips and the destructor leaves
// alone. runPython is a thin layer over runPeer, while havePeer searches PATH without starting
// anything.
extern char **environ;

namespace tbx_test {

namespace {
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    // Close-on-exec leaves the peer only the copies made by dup2. If it inherited the write end of
    // its own input, it would never see that input end.
    if (pipe2(fds, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("pipe: ") + strerror(errno));
  }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0)
        close(fd);
  }
  void closeEnd(int which) {
    if (fds[which] >= 0)
      close(fds[which]);
    fds[which] = -1;
  }
};
} // namespace

PeerResult runPeer(const std::vector<std::string> &argv, const std::string &input) {
  // A peer that exits before reading all its input must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fds[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fds[1], 2);

  std::vector<char *> args;
  for (const auto &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawnp returns the error number itself, so the message is made from the result and not
  // from errno.
  int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + argv[0] + ": " + strerror(spawned));
  // The parent drops the peer's ends; with its own copies of the output write ends open, the reads
  // would never reach the end.
  in.closeEnd(0);
  out.closeEnd(1);
  err.closeEnd(1);

  PeerResult result;
  size_t written = 0;
  if (input.empty())
    in.closeEnd(1);
  else
    // Input goes in as the pipe takes it, so that a peer answering before it has read everything
    // is read meanwhile instead of both sides waiting on a full pipe.
    fcntl(in.fds[1], F_SETFL, O_NONBLOCK);
  char buffer[65536];
  while (out.fds[0] >= 0 || err.fds[0] >= 0) {
    pollfd fds[3];
    int count = 0;
    auto add = [&](int fd, short events) {
      if (fd >= 0)
        fds[count++] = {fd, events, 0};
    };
    add(out.fds[0], POLLIN);
    add(err.fds[0], POLLIN);
    add(in.fds[1], POLLOUT);
    // After an interrupted poll the events are still the zeros set by add, so the pass does
    // nothing and the loop polls again.
    if (poll(fds, count, -1) < 0 && errno != EINTR)
      break;
    for (int i = 0; i < count; ++i) {
      if (!fds[i].revents)
        continue;
      int fd = fds[i].fd;
      if (fd == in.fds[1]) {
        ssize_t n = write(fd, input.data() + written, input.size() - written);
        if (n > 0)
          written += size_t(n);
        // Closing after the last byte tells the peer that its input is complete. A peer that has
        // stopped reading makes the write fail with EPIPE, which closes the end too while its
        // output is still collected.
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
          in.closeEnd(1);
        continue;
      }
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        (fd == out.fds[0] ? result.output : result.errors).append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        out.fds[0] == fd ? out.closeEnd(0) : err.closeEnd(0);
      }
    }
  }
  in.closeEnd(1);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

PeerResult runPython(const std::string &script, const std::string &input) {
  return runPeer({"/usr/bin/python3", "-c", script}, input);
}

bool havePeer(const std::string &program) {
  const char *path = std::getenv("PATH");
  std::string paths = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= paths.size()) {
    size_t end = paths.find(':', start);
    if (end == std::string::npos)
      end = paths.size();
    std::string candidate = paths.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return true;
    // For a PATH of "a:b" the search starts at 0, then 2, and ends at 4, past the length of 3.
    start = end + 1;
  }
  return false;
}

} // namespace tbx_test
