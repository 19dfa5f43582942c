// The limited child: forked, limited with setrlimit before the work starts, watched through a
// process descriptor against a wall-clock deadline and, where asked, for the memory it has in use.
#include "CGLimitedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

namespace tbx_cg {
namespace {

// The address space, or the pages in use, of a process from /proc (field 0 or 1 of statm).
size_t memoryOf(const std::string &process, int field) {
  std::ifstream statm("/proc/" + process + "/statm");
  size_t pages = 0;
  for (int index = 0; index <= field && statm; ++index)
    statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// How often the memory of a child with a resident limit is looked at.
constexpr std::chrono::milliseconds kResidentWatchInterval{10};

// Waits for the child until the deadline, looking at its memory in use meanwhile when there is a
// limit to it; ends it when either is passed. True when it ended by itself in time.
bool finishedWithinLimits(pid_t child, const ChildLimits &limits, size_t startResident) {
  const int processDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  const std::string process = std::to_string(child);
  bool ended = false, withinMemory = true;
  while (!ended && withinMemory) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
      break;
    const auto wait = limits.residentBytes != 0 ? std::min(left, kResidentWatchInterval) : left;
    if (processDescriptor >= 0) {
      pollfd exited{processDescriptor, POLLIN, 0};
      const int ready = poll(&exited, 1, static_cast<int>(wait.count()));
      ended = ready > 0;
    } else {
      siginfo_t state{};
      ended = waitid(P_PID, static_cast<id_t>(child), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
              state.si_pid == child;
      if (!ended)
        std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(10)));
    }
    if (!ended && limits.residentBytes != 0)
      withinMemory = memoryOf(process, 1) <= startResident + limits.residentBytes;
  }
  if (processDescriptor >= 0)
    close(processDescriptor);
  if (!ended)
    kill(child, SIGKILL);
  return ended;
}

void closeBoth(int (&ends)[2]) {
  for (int &end : ends)
    if (end >= 0)
      close(end);
}

// The child's pages in use at its start, as it sends them; false when it ends, or sends nothing
// within the time it is given, first.
bool readStart(int descriptor, std::chrono::milliseconds time, size_t *startResident) {
  pollfd readable{descriptor, POLLIN, 0};
  int ready;
  while ((ready = poll(&readable, 1, static_cast<int>(time.count()))) < 0 && errno == EINTR) {
  }
  if (ready <= 0)
    return false;
  ssize_t got;
  while ((got = read(descriptor, startResident, sizeof *startResident)) < 0 && errno == EINTR) {
  }
  return got == static_cast<ssize_t>(sizeof *startResident);
}

} // namespace

bool runInLimitedChild(const ChildLimits &limits, const std::function<int()> &work) {
  // The address space is measured here, before the child exists: the child starts with all of
  // this process's. Its pages in use are not: a forked child has this process's file pages (its
  // libraries' code) mapped again only as it touches them, so it starts with fewer, and a start
  // taken here would give the work the rest as room. The child measures itself and sends it.
  const size_t addressSpace = memoryOf("self", 0) + limits.addressSpaceBytes;
  const rlim_t processorSeconds =
      static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limits.time).count()) + 1;
  int startPipe[2] = {-1, -1};
  if (limits.residentBytes != 0 && pipe2(startPipe, O_CLOEXEC) != 0)
    return false;
  const pid_t child = fork();
  if (child < 0) {
    closeBoth(startPipe);
    return false;
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit memory{addressSpace, addressSpace};
    const rlimit processor{processorSeconds, processorSeconds};
    const rlimit noCore{0, 0};
    if ((limits.addressSpaceBytes != 0 && setrlimit(RLIMIT_AS, &memory) != 0) ||
        setrlimit(RLIMIT_CPU, &processor) != 0 || setrlimit(RLIMIT_CORE, &noCore) != 0)
      _exit(2);
    if (startPipe[1] >= 0) {
      close(startPipe[0]);
      const size_t startResident = memoryOf("self", 1);
      if (write(startPipe[1], &startResident, sizeof startResident) !=
          static_cast<ssize_t>(sizeof startResident))
        _exit(2);
      close(startPipe[1]);
    }
    _exit(work());
  }
  ChildLimits watched = limits;
  size_t startResident = 0;
  if (startPipe[0] >= 0) {
    close(startPipe[1]);
    // A child that ends before it sends its start (it could not set its limits) has no memory to
    // watch: it is waited for all the same, and fails by its status.
    if (!readStart(startPipe[0], limits.time, &startResident))
      watched.residentBytes = 0;
    close(startPipe[0]);
  }
  const bool ended = finishedWithinLimits(child, watched, startResident);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace tbx_cg
