// Reaching the scratch folder as another user, and work run as that user in a child process.
#include "tests/support/OtherUsers.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace tbx_test {

// Decides whether work can be handed to another user, and hands it over through a forked child.
// The folder check walks from the path's parent up to and including the root, stopping at the
// first folder without search permission for others; whyNoOtherUser applies it to the scratch
// folder and then to the running program. runAsUser sends the work's message back through a pipe
// and its answer as the exit status.
bool reachableByOtherUsers(const std::filesystem::path &path, std::string *blocked) {
  const std::filesystem::path absolute = std::filesystem::absolute(path);
  for (std::filesystem::path folder = absolute.parent_path();; folder = folder.parent_path()) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) {
      if (blocked != nullptr)
        *blocked = folder.string();
      return false;
    }
    if (folder == folder.parent_path())
      return true;
  }
}

std::string whyNoOtherUser(const std::filesystem::path &scratch) {
  if (geteuid() != 0)
    return "runs as root only, where it hands the check to an unprivileged user";
  std::string blocked;
  if (!reachableByOtherUsers(scratch, &blocked))
    return "other users cannot reach the scratch folder: " + blocked +
           " lets them not search it, and no test changes a folder outside its own";
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe");
  if (!reachableByOtherUsers(program, &blocked))
    return "other users cannot reach the test program: " + blocked + " lets them not search it";
  return {};
}

int runAsUser(uid_t user, const std::vector<gid_t> &groups,
              const std::function<int(std::string &message)> &work, std::string *output,
              bool mayHandOver) {
  int channel[2];
  if (pipe(channel) != 0)
    return -1;
  const pid_t child = fork();
  if (child < 0)
    return -1;
  if (child == 0) {
    close(channel[0]);
    // With no groups given, the primary group takes the user's own number, and setgroups clears
    // the supplementary list.
    const gid_t primary = groups.empty() ? static_cast<gid_t>(user) : groups.front();
    // A child of a user that kept root as its saved id takes root back first.
    if (geteuid() != 0 && setresuid(-1, 0, -1) != 0)
      _exit(125);
    // Groups change before the user, because giving up root also gives up the right to change
    // them. A saved id of 0 is what lets a nested runAsUser take root back.
    if (setgroups(groups.size(), groups.data()) != 0 || setresgid(primary, primary, primary) != 0 ||
        setresuid(user, user, mayHandOver ? 0 : user) != 0)
      _exit(125);
    std::string message;
    const int answer = work(message);
    for (std::size_t written = 0; written < message.size();) {
      const ssize_t count = write(channel[1], message.data() + written, message.size() - written);
      if (count <= 0)
        break;
      written += static_cast<std::size_t>(count);
    }
    // Only the low eight bits reach the parent, so an answer of 256 arrives as 0 and -1 as 255.
    _exit(answer & 0xff);
  }
  // The parent's copy of the write end must go, or the read loop would never see the end of the
  // message. Reading comes before waitpid so that a message larger than the pipe holds cannot
  // block the child.
  close(channel[1]);
  std::string received;
  char buffer[4096];
  for (ssize_t count; (count = read(channel[0], buffer, sizeof buffer)) != 0;) {
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      break;
    received.append(buffer, static_cast<std::size_t>(count));
  }
  close(channel[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (output != nullptr)
    *output = received;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tbx_test
