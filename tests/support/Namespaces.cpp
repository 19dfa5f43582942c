// The namespace runner of the tests.
#include "tests/support/Namespaces.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace tbx_test {

namespace {

// Runs test code in a forked child with namespaces of its own and brings its answer back as text
// through a pipe. The child runs setup, then body; an exception from either becomes a text
// starting with "child failed: ". runCommand and mountFileOver throw on failure, so inside setup
// they are reported that way.
std::string readAll(int descriptor) {
  std::string text;
  char buffer[4096];
  ssize_t count;
  while ((count = read(descriptor, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(count));
  return text;
}

} // namespace

void runCommand(const std::string &command) {
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("command failed: " + command);
}

void mountFileOver(const std::filesystem::path &folder, const std::string &target,
                   const std::string &contents) {
  const std::filesystem::path file = folder / std::filesystem::path(target).filename();
  std::ofstream(file, std::ios::binary) << contents;
  const bool mounted = mount(file.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
  std::error_code ignored;
  // The bind mount keeps the file itself alive, so its name can go.
  std::filesystem::remove(file, ignored);
  if (!mounted)
    throw std::runtime_error("cannot mount " + file.string() + " over " + target);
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
      // Otherwise mounts made here could spread to the parent's namespace.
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
    // Skips the exit handlers and stdio buffers copied from the parent.
    _exit(0);
  }
  // While the parent holds this end open, readAll would never see the end of the data.
  close(output[1]);
  // Read before waiting: a child blocked on a full pipe would never exit.
  std::string answer = readAll(output[0]);
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status))
    return "child failed: it did not exit";
  return answer;
}

} // namespace tbx_test
