// Running a piece of a test inside Linux namespaces of its own (network, mounts, host name), so
// that it can set up interfaces, mounts or names without touching the machine's.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace tbx_test {

// Runs body in a child process inside new namespaces (CLONE_NEW* flags), after setup; answers
// what body returned, or a text beginning with "child failed" when the child did not finish.
std::string runInNamespaces(int flags, const std::function<void()> &setup,
                            const std::function<std::string()> &body);

// Puts a file holding `contents` over the system file `target` (such as /etc/resolv.conf) in the
// calling process's mount namespace. The file is made in `folder` (inside the test's scratch
// folder) and its name removed once mounted, since the mount keeps the file; throws
// std::runtime_error naming what failed.
void mountFileOver(const std::filesystem::path &folder, const std::string &target,
                   const std::string &contents);

// Runs a shell command; throws std::runtime_error naming it when it fails.
void runCommand(const std::string &command);

} // namespace tbx_test
