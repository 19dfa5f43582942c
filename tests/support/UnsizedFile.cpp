// The unsized file: a shell that waits, in a process group of its own so that its sleep ends
// with it.
#include "tests/support/UnsizedFile.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace tbx_test {

UnsizedFile::UnsizedFile(const std::vector<std::string> &arguments) {
  std::vector<std::string> argv = {"sh", "-c", "sleep 600; exit 0", "sh"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<char *> pointers;
  for (std::string &argument : argv) {
    pointers.push_back(argument.data());
    contents_ += argument;
    contents_.push_back('\0');
  }
  pointers.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  const int error = posix_spawn(&pid_, "/bin/sh", nullptr, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0)
    throw std::runtime_error("the unsized file's process did not start");
  waitForCommandLine();
}

// The spawn returns as soon as the child has left the parent's memory, which is before the new
// program's arguments are in place: until then its command line reads empty.
void UnsizedFile::waitForCommandLine() const {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  for (;;) {
    std::ifstream stream(path(), std::ios::binary);
    const std::string read((std::istreambuf_iterator<char>(stream)),
                           std::istreambuf_iterator<char>());
    if (read == contents_)
      return;
    if (std::chrono::steady_clock::now() > giveUp)
      throw std::runtime_error("the unsized file's process never showed its command line");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

UnsizedFile::~UnsizedFile() {
  kill(-pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

std::filesystem::path UnsizedFile::path() const {
  return std::filesystem::path("/proc") / std::to_string(pid_) / "cmdline";
}

} // namespace tbx_test
