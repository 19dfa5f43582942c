// A conversion: the program goes to an interpreter process (PostScriptInterpreterProcess.h) through
// a file in its private folder, and the PDF it writes there comes back once the process has ended
// within the time limit. Ghostscript's library is loaded by the first conversion.
#include "CGPostScriptInterpreter.h"

#include "PostScriptInterpreterProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace tbx_cg {
namespace {

// The folder conversions make their private folders in: the temporary folder, unless other
// users may rename items in it, then the users' shared one (as the Foundation stand-in picks it).
std::string temporaryRoot() {
  const char *temporary = std::getenv("TMPDIR");
  if (!temporary || !*temporary)
    return "/tmp";
  if (holdsConversionFolders(temporary))
    return temporary;
  const char *shared = std::getenv("TBX_USER_TEMPORARY_BASE");
  return shared && *shared == '/' ? shared : "/tmp";
}

// Writes the whole program to a new file; false, errno saying why, when it cannot.
bool writeProgramFile(const std::string &path, const uint8_t *program, size_t length) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0)
    return false;
  size_t written = 0;
  while (written < length) {
    const ssize_t count = write(file, program + written, length - written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0) {
      const int error = count < 0 ? errno : EIO;
      close(file);
      errno = error;
      return false;
    }
    written += static_cast<size_t>(count);
  }
  return close(file) == 0;
}

long long limitSetting(const char *variable, long long fallback) {
  const char *setting = std::getenv(variable);
  if (!setting || !*setting)
    return fallback;
  char *rest = nullptr;
  long long value = std::strtoll(setting, &rest, 10);
  return *rest == '\0' && value > 0 ? value : fallback;
}

bool raised(int abortDescriptor) {
  pollfd abort{abortDescriptor, POLLIN, 0};
  return abortDescriptor >= 0 && poll(&abort, 1, 0) > 0;
}

// Waits for the child until the deadline or an abort; ends it when either comes first.
bool finishedInTime(pid_t child, std::chrono::milliseconds limit, int abortDescriptor) {
  int processDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool inTime = false;
  auto deadline = std::chrono::steady_clock::now() + limit;
  if (processDescriptor >= 0) {
    pollfd events[2] = {{processDescriptor, POLLIN, 0}, {abortDescriptor, POLLIN, 0}};
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      int ready = poll(events, abortDescriptor >= 0 ? 2 : 1,
                       static_cast<int>(std::max<long long>(left.count(), 0)));
      if (ready < 0 && errno == EINTR)
        continue;
      inTime = ready > 0 && (events[0].revents & POLLIN) != 0 && !raised(abortDescriptor);
      break;
    }
    close(processDescriptor);
  } else {
    while (!inTime && !raised(abortDescriptor) && std::chrono::steady_clock::now() < deadline) {
      siginfo_t state{};
      inTime = waitid(P_PID, static_cast<id_t>(child), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               state.si_pid == child;
      if (!inTime)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!inTime)
    kill(child, SIGKILL);
  return inTime;
}

// The PDF the interpreter wrote, read into a buffer of its size; empty when it cannot be read.
std::vector<uint8_t> readOutput(const std::string &path) {
  std::vector<uint8_t> bytes;
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (file < 0)
    return bytes;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t count = read(file, bytes.data() + have, bytes.size() - have);
      if (count < 0 && errno == EINTR)
        continue;
      if (count <= 0)
        break;
      have += static_cast<size_t>(count);
    }
    bytes.resize(have);
  }
  close(file);
  return bytes;
}

// Why a child that made no PDF ended, for one that was waited for.
std::string failureOf(bool inTime, int status, const PostScriptLimits &limits,
                      int abortDescriptor) {
  if (!inTime) {
    if (raised(abortDescriptor))
      return "the conversion was cancelled";
    return "the conversion passed its time limit of " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(limits.time).count()) +
           " seconds";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kInterpreterCannotStart)
    return "the PostScript interpreter could not start";
  if (WIFSIGNALED(status))
    return "the PostScript interpreter was ended by signal " + std::to_string(WTERMSIG(status));
  // Ghostscript reports a program that passes the memory limit as an error of its own (VMerror).
  return "the PostScript failed with an error";
}

} // namespace

bool ghostscriptAvailable(std::string *error) {
  return ghostscript(error) != nullptr;
}

PostScriptLimits postScriptLimitsFromEnvironment() {
  return PostScriptLimits{
      std::chrono::milliseconds(1000 * limitSetting("TBX_PS_CONVERSION_TIME_LIMIT", 5)),
      static_cast<size_t>(limitSetting("TBX_PS_CONVERSION_MEMORY_LIMIT_MB", 1024)) << 20};
}

int removeAbandonedConversions() {
  return removeAbandonedConversionFolders(temporaryRoot());
}

ConversionAbort::ConversionAbort() : descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConversionAbort::~ConversionAbort() {
  if (descriptor_ >= 0)
    close(descriptor_);
}

void ConversionAbort::raise() {
  const uint64_t one = 1;
  if (descriptor_ >= 0 && write(descriptor_, &one, sizeof one) < 0) {
    // Already raised to the counter's limit: raised all the same.
  }
}

bool ConversionAbort::take() {
  uint64_t count = 0;
  return descriptor_ >= 0 && read(descriptor_, &count, sizeof count) == sizeof count && count > 0;
}

std::optional<std::vector<uint8_t>> convertPostScriptToPDF(const uint8_t *program, size_t length,
                                                           const PostScriptLimits &limits,
                                                           ConversionAbort *abort,
                                                           std::string *failure) {
  std::string ignored;
  std::string &reason = failure ? *failure : ignored;
  const int abortDescriptor = abort ? abort->descriptor() : -1;
  if (!program || length == 0) {
    reason = "there is no PostScript to convert";
    return std::nullopt;
  }
  if (raised(abortDescriptor)) {
    reason = "the conversion was cancelled";
    return std::nullopt;
  }
  InterpreterProcess interpreter;
  const InterpreterSetting setting{temporaryRoot(), limits.memoryBytes};
  if (!takeInterpreter(setting, &interpreter, &reason))
    return std::nullopt;
  if (!writeProgramFile(interpreter.folder.path + "/" + kProgramFileName, program, length)) {
    reason =
        "cannot write the program into " + interpreter.folder.path + ": " + std::strerror(errno);
    discardInterpreter(interpreter);
    return std::nullopt;
  }

  // An interpreter that is gone before it takes its program shows so in its exit status.
  const rlim_t processorSeconds =
      static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limits.time).count()) + 1;
  runProgram(interpreter, ProgramLimits{processorSeconds});
  std::optional<std::vector<uint8_t>> pdf;
  const pid_t child = interpreter.process;
  bool inTime = finishedInTime(child, limits.time, abortDescriptor);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (inTime && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    std::vector<uint8_t> bytes = readOutput(interpreter.folder.path + "/" + kOutputFileName);
    if (bytes.size() > 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0)
      pdf = std::move(bytes);
    else
      reason = "the PostScript made no PDF";
  } else {
    reason = failureOf(inTime, status, limits, abortDescriptor);
  }
  removeConversionFolder(interpreter.folder);
  return pdf;
}

} // namespace tbx_cg
