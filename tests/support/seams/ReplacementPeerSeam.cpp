// A test seam loaded with LD_PRELOAD into a process under test: just after each file the process
// creates with O_CREAT | O_EXCL, and just before each fsync it makes, it tells a peer which file
// and waits for the peer's word, so that the peer (another account of a share's server, say) acts
// at exactly that point, as it could 3 ms after a staged file appears or while a slow link syncs
// it, instead of by timing. TBX_TEST_REPLACEMENT_PEER="REQUESTS,ANSWERS" names two FIFOs the peer
// holds open; each event is one line on REQUESTS,
//   created PATH          or          fsync PATH
// with PATH as the kernel names the file now (a tab or line end in it shows as "?"), and the call
// goes on once a line comes back on ANSWERS. Every process that has the seam preloaded and the
// setting speaks to the peer, one event at a time. Never linked into shipped code.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex gTurn;
int gRequests = -1;
int gAnswers = -1;
bool gTried = false;

// The FIFOs, opened at the first event (the peer has them open by then).
bool connected() {
  if (gTried)
    return gRequests >= 0 && gAnswers >= 0;
  gTried = true;
  const char *setting = std::getenv("TBX_TEST_REPLACEMENT_PEER");
  if (setting == nullptr)
    return false;
  const std::string fifos = setting;
  const std::size_t comma = fifos.find(',');
  if (comma == std::string::npos)
    return false;
  gRequests = open(fifos.substr(0, comma).c_str(), O_WRONLY | O_CLOEXEC);
  gAnswers = open(fifos.substr(comma + 1).c_str(), O_RDONLY | O_CLOEXEC);
  if (gRequests < 0 || gAnswers < 0)
    std::fputs("replacement peer seam: cannot open the FIFOs of TBX_TEST_REPLACEMENT_PEER\n",
               stderr);
  return gRequests >= 0 && gAnswers >= 0;
}

std::string pathOf(int descriptor) {
  char target[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
  std::string path = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : link;
  for (char &character : path)
    if (character == '\t' || character == '\n')
      character = '?';
  return path;
}

void tellPeer(const char *event, int descriptor) {
  const int failure = errno;
  const std::lock_guard<std::mutex> turn(gTurn);
  if (connected()) {
    const std::string line = std::string(event) + "\t" + pathOf(descriptor) + "\n";
    bool answered = true;
    for (std::size_t written = 0; answered && written < line.size();) {
      const ssize_t count = write(gRequests, line.data() + written, line.size() - written);
      if (count > 0)
        written += static_cast<std::size_t>(count);
      else if (!(count < 0 && errno == EINTR))
        answered = false;
    }
    for (char character = 0; answered && character != '\n';) {
      const ssize_t count = read(gAnswers, &character, 1);
      if (count != 1 && !(count < 0 && errno == EINTR))
        answered = false;
    }
    if (!answered)
      std::fputs("replacement peer seam: the peer did not answer\n", stderr);
  }
  errno = failure;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int openat(int folder, const char *name, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, unsigned int));
    va_end(arguments);
  }
  using Openat = int (*)(int, const char *, int, ...);
  static const auto next = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
  const int descriptor = next(folder, name, flags, mode);
  if (descriptor >= 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL))
    tellPeer("created", descriptor);
  return descriptor;
}

__attribute__((visibility("default"))) int fsync(int descriptor) {
  using Fsync = int (*)(int);
  static const auto next = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  tellPeer("fsync", descriptor);
  return next(descriptor);
}
}
