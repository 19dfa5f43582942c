// A test seam loaded with LD_PRELOAD into a process under test: just before and just after each
// renameat2 the process makes, it tells a peer what is renamed and waits for the peer's word, so
// that the peer (another user's process renaming in the same team folder, say) acts at exactly
// that point instead of by timing. The rename shim (tests/support/renameshim) puts the calls
// through; this seam is its hook. TBX_TEST_RENAME_PEER_FDS="REQUESTS,ANSWERS" names the two pipe
// descriptors the process inherits; the seam must be preloaded into that process alone (a
// program that starts it, such as setpriv, would take the pipes with it when it runs the
// process). Each call is one line of tab-separated fields on REQUESTS,
//   before FLAGS FROM TO          and          after FLAGS FROM TO ERRNO (0: it succeeded)
// with FROM and TO as paths through the folders' descriptors as the kernel names them now (a tab
// or line end in a name shows as "?"), and the call goes on once a line comes back on ANSWERS.
// Never linked into shipped code.
#include "tests/support/renameshim/RenameShim.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

int gRequests = -1;
int gAnswers = -1;
// Calls from several threads take turns: each request waits for its own answer.
std::mutex gTurn;

// The path of `name` in the open folder, as the peer can reach it.
std::string pathOf(int folder, const char *name) {
  std::string path = name;
  if (path.empty() || path[0] != '/') {
    const std::string link =
        folder == AT_FDCWD ? "/proc/self/cwd" : "/proc/self/fd/" + std::to_string(folder);
    char target[4096];
    const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
    path = (length > 0 ? std::string(target, static_cast<std::size_t>(length)) : link) + "/" + path;
  }
  for (char &character : path)
    if (character == '\t' || character == '\n')
      character = '?';
  return path;
}

bool writeAll(int descriptor, const std::string &text) {
  for (std::size_t written = 0; written < text.size();) {
    const ssize_t count = write(descriptor, text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    written += static_cast<std::size_t>(count);
  }
  return true;
}

bool readLine(int descriptor) {
  for (char character = 0;;) {
    const ssize_t count = read(descriptor, &character, 1);
    if (count < 0 && errno == EINTR)
      continue;
    if (count != 1)
      return false;
    if (character == '\n')
      return true;
  }
}

void reportToPeer(const tbx_test::RenameCall &call) {
  std::string line = call.after ? "after" : "before";
  line += "\t" + std::to_string(call.flags) + "\t" + pathOf(call.fromFolder, call.from) + "\t" +
          pathOf(call.toFolder, call.to);
  if (call.after)
    line += "\t" + std::to_string(call.result == 0 ? 0 : call.failure);
  line += "\n";
  const std::lock_guard<std::mutex> turn(gTurn);
  if (!writeAll(gRequests, line) || !readLine(gAnswers))
    std::fputs("rename peer seam: the peer did not answer; renames go on without it\n", stderr);
}

__attribute__((constructor)) void connectToPeer() {
  const char *descriptors = std::getenv("TBX_TEST_RENAME_PEER_FDS");
  if (descriptors == nullptr)
    return;
  if (std::sscanf(descriptors, "%d,%d", &gRequests, &gAnswers) != 2 || gRequests < 0 ||
      gAnswers < 0 || fcntl(gRequests, F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(gAnswers, F_SETFD, FD_CLOEXEC) != 0) {
    std::fputs("rename peer seam: TBX_TEST_RENAME_PEER_FDS names no open \"REQUESTS,ANSWERS\"\n",
               stderr);
    return;
  }
  // The peer speaks with this process alone: the programs it runs get neither the pipes (closed
  // on exec above) nor the setting.
  unsetenv("TBX_TEST_RENAME_PEER_FDS");
  tbx_test::setRenameHook(reportToPeer);
}

} // namespace
