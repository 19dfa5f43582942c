// Handing a check to another user from a test that runs as root: whether that user can reach the
// scratch folder without any folder outside it being changed, and running work as that user.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tbx_test {

// True when every folder above `path` lets other users search it, so that a user the test runs
// work as reaches what lies inside `path` once the test opens it; false with the first folder
// that does not in `blocked`. Tests never open folders outside their scratch folder: where this
// is false they skip.
bool reachableByOtherUsers(const std::filesystem::path &path, std::string *blocked = nullptr);

// The skip message of a test that cannot hand work to another user: empty when it can (root, with
// the scratch folder and the test program reachable by other users).
std::string whyNoOtherUser(const std::filesystem::path &scratch);

// Runs `work` in a child process as the user and groups (the first group the primary one), and
// answers the child's exit status (`work`'s answer), or -1 when the child did not exit normally;
// `output` receives what `work` wrote to its message. With `mayHandOver` the child keeps root as
// its saved user id, so that `work` may in turn run work as another user through runAsUser (a
// caller whose folder another user changes while it works).
int runAsUser(uid_t user, const std::vector<gid_t> &groups,
              const std::function<int(std::string &message)> &work, std::string *output = nullptr,
              bool mayHandOver = false);

} // namespace tbx_test
