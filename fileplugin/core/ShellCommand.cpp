// The command runner: posix_spawn into a new process group, output read with poll against the
// deadline, and the process group ended when the time limit is reached or the output outgrows
// what a run collects.
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/FunctionIds.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"

#include <CoreFoundation/CFErrno.h>
#include <CoreServices/OSServices.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace varnel {

namespace {

constexpr uint32_t kDefaultTimeoutTicks = 1200;
constexpr uint32_t kMaximumTimeoutSeconds = 86400;
constexpr uint32_t kMaximumTimeoutTicks = 5184000;
constexpr long kNotUsed = -101;
// Output is gathered up to this many bytes before it is converted and appended.
constexpr std::size_t kOutputGatherSize = 256 * 1024;
// The pipe capacity asked for (the system may give less; the runner works with any).
constexpr int kPipeCapacity = 1024 * 1024;
// How long a process group has to end after SIGTERM before it is killed.
constexpr uint32_t kTerminationGraceTicks = 30;

// Milliseconds until the deadline (0 when it has passed), from tick counts that may wrap.
int millisecondsUntil(uint32_t startTicks, uint32_t limitTicks) {
  const uint32_t elapsed = TickCount() - startTicks;
  if (elapsed >= limitTicks)
    return 0;
  const uint64_t remaining = limitTicks - elapsed;
  return static_cast<int>(std::min<uint64_t>((remaining * 1000 + 59) / 60, 1u << 30));
}

bool deadlinePassed(uint32_t startTicks, uint32_t limitTicks) {
  return TickCount() - startTicks >= limitTicks;
}

// UTF-8 bytes as UTF-16, an invalid or truncated sequence giving U+FFFD per byte.
void appendUtf8Lossy(const uint8_t *bytes, std::size_t length, tbx::Text &text) {
  std::u16string units;
  units.reserve(length);
  std::size_t index = 0;
  while (index < length) {
    // Runs of ASCII, most of any output, are widened in one pass.
    std::size_t asciiEnd = index;
    while (asciiEnd < length && bytes[asciiEnd] < 0x80)
      ++asciiEnd;
    units.append(bytes + index, bytes + asciiEnd);
    index = asciiEnd;
    if (index == length)
      break;
    const uint8_t lead = bytes[index];
    std::size_t extra = lead >= 0xF0 && lead <= 0xF4   ? 3
                        : lead >= 0xE0 && lead <= 0xEF ? 2
                        : lead >= 0xC2 && lead <= 0xDF ? 1
                                                       : 0;
    if (lead < 0x80) {
      units.push_back(lead);
      ++index;
      continue;
    }
    uint32_t codePoint = lead & (0x3F >> extra);
    bool valid = extra > 0;
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      if (index + k >= length || (bytes[index + k] & 0xC0) != 0x80)
        valid = false;
      else
        codePoint = codePoint << 6 | (bytes[index + k] & 0x3F);
    }
    if (valid &&
        ((extra == 2 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) ||
         (extra == 3 && (codePoint < 0x10000 || codePoint > 0x10FFFF))))
      valid = false;
    if (!valid) {
      units.push_back(u'\uFFFD');
      ++index;
      continue;
    }
    if (codePoint >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(codePoint));
    }
    index += extra + 1;
  }
  if (units.empty())
    return;
  tbx::TextUniquePtr piece;
  piece->AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
  text.AppendText(*piece);
}

void appendOutput(const uint8_t *bytes, std::size_t length, tbx::Text &text, int32_t encoding) {
  if (length == 0)
    return;
  if (encoding == tbx::kEncodingUTF8) {
    appendUtf8Lossy(bytes, length, text);
    return;
  }
  // Output the host cannot read in that encoding is kept byte for byte rather than dropped.
  if (appendBytesWithEncoding(bytes, static_cast<int64_t>(length), text, encoding) != 0)
    appendBytesAsCodePoints(bytes, static_cast<uint32_t>(length), text);
}

// The length of the block without its trailing multi-byte UTF-8 sequence, complete or not.
std::size_t lengthBeforeTrailingSequence(const uint8_t *bytes, std::size_t length) {
  if (length == 0 || bytes[length - 1] < 0x80)
    return length;
  if (bytes[length - 1] >= 0xC0)
    return length - 1;
  std::size_t start = length - 1;
  while (start > 0 && bytes[start] >= 0x80 && bytes[start] <= 0xBF)
    --start;
  if (bytes[start] >= 0xC0)
    return start;
  return start + 1;
}

void endProcessGroup(pid_t child) {
  kill(-child, SIGTERM);
  const uint32_t start = TickCount();
  while (!deadlinePassed(start, kTerminationGraceTicks)) {
    if (waitpid(child, nullptr, WNOHANG) != 0)
      break;
    usleep(5000);
  }
  kill(-child, SIGKILL);
}

// Waits for the child until the deadline; false when the deadline passed first. The wait sleeps
// on a process descriptor where the kernel offers one, else in short steps.
bool waitForChild(pid_t child, uint32_t startTicks, uint32_t limitTicks, int *waitStatus,
                  bool *waitFailed) {
  const int processDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool exited = false;
  for (;;) {
    const pid_t done = waitpid(child, waitStatus, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      *waitFailed = done < 0;
      exited = true;
      break;
    }
    const int remaining = millisecondsUntil(startTicks, limitTicks);
    if (remaining == 0)
      break;
    if (processDescriptor >= 0) {
      pollfd descriptor{processDescriptor, POLLIN, 0};
      poll(&descriptor, 1, remaining);
    } else {
      usleep(2000);
    }
  }
  if (processDescriptor >= 0)
    close(processDescriptor);
  return exited;
}

int32_t runChild(const ShellCommandOptions *options, const std::vector<std::string> &argv,
                 bool searchPath, const char *workingFolder, tbx::Text &output,
                 int32_t outputEncoding, int32_t *exitStatus) {
  if (exitStatus)
    *exitStatus = 0;
  const bool collect = !options || !options->dontWaitOnResult;
  const uint32_t limitTicks = options ? options->timeoutTicks : kDefaultTimeoutTicks;
  const uint64_t largestOutput = options ? options->largestOutput : kLargestShellOutput;
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0)
    return kShellNotStartedError;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  if (workingFolder)
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  sigset_t noneBlocked;
  sigemptyset(&noneBlocked);
  posix_spawnattr_setsigmask(&attributes, &noneBlocked);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char *> arguments;
  for (const std::string &argument : argv)
    arguments.push_back(const_cast<char *>(argument.c_str()));
  arguments.push_back(nullptr);
  pid_t child = 0;
  const int spawnError =
      searchPath
          ? posix_spawnp(&child, arguments[0], &actions, &attributes, arguments.data(), environ)
          : posix_spawn(&child, arguments[0], &actions, &attributes, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeEnds[1]);
  if (spawnError != 0) {
    close(pipeEnds[0]);
    return kShellNotStartedError;
  }
  const uint32_t startTicks = TickCount();

  int32_t status = 0;
  if (collect) {
    // What is ready is gathered with non-blocking reads into one large buffer and converted
    // whole; poll waits only when the pipe is empty. A larger pipe lets the command run ahead.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    fcntl(pipeEnds[0], F_SETPIPE_SZ, kPipeCapacity);
    std::vector<uint8_t> buffer(kOutputGatherSize);
    std::size_t carried = 0;
    uint64_t received = 0;
    for (;;) {
      pollfd descriptor{pipeEnds[0], POLLIN, 0};
      const int ready = poll(&descriptor, 1, millisecondsUntil(startTicks, limitTicks));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0) {
        status = kShellTimeLimitError;
        break;
      }
      std::size_t filled = carried;
      bool ended = false;
      int readError = 0;
      while (filled < buffer.size()) {
        const ssize_t count = read(pipeEnds[0], buffer.data() + filled, buffer.size() - filled);
        if (count > 0) {
          filled += static_cast<std::size_t>(count);
          received += static_cast<uint64_t>(count);
        } else if (count == 0) {
          ended = true;
          break;
        } else if (errno != EINTR) {
          if (errno != EAGAIN)
            readError = errno;
          break;
        }
      }
      if (received > largestOutput) {
        status = kShellOutputLimitError;
        break;
      }
      const std::size_t whole =
          ended ? filled : lengthBeforeTrailingSequence(buffer.data(), filled);
      appendOutput(buffer.data(), whole, output, outputEncoding);
      carried = filled - whole;
      std::memmove(buffer.data(), buffer.data() + whole, carried);
      if (readError != 0) {
        status = static_cast<int32_t>(CFErrnoToMacErrno(readError));
        break;
      }
      if (deadlinePassed(startTicks, limitTicks)) {
        status = kShellTimeLimitError;
        break;
      }
      if (ended)
        break;
    }
  }
  close(pipeEnds[0]);

  int waitStatus = 0;
  bool waitFailed = false;
  if (status == kShellTimeLimitError || status == kShellOutputLimitError ||
      !waitForChild(child, startTicks, limitTicks, &waitStatus, &waitFailed)) {
    endProcessGroup(child);
    while (waitpid(child, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    return status == kShellOutputLimitError ? status : kShellTimeLimitError;
  }
  if (exitStatus)
    *exitStatus = waitFailed ? 255 : WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 0;
  return status;
}

} // namespace

int32_t runShellCommand(const ShellCommandOptions *options, const tbx::Text &command,
                        int32_t commandEncoding, tbx::Text &output, int32_t outputEncoding,
                        int32_t *exitStatus) {
  // The command is converted whole, however many bytes its characters need.
  char *bytes = nullptr;
  uint64_t length = 0;
  if (textToNewBytes(command, commandEncoding, false, &bytes, &length) != 0 || !bytes) {
    if (exitStatus)
      *exitStatus = 0;
    return kShellNotStartedError;
  }
  const std::string commandLine(bytes, std::strlen(bytes) < length ? std::strlen(bytes) : length);
  delete[] bytes;
  return runChild(options, {"/bin/sh", "-c", commandLine}, false, nullptr, output, outputEncoding,
                  exitStatus);
}

int32_t runProgram(const ShellCommandOptions *options, const std::vector<std::string> &arguments,
                   const char *workingFolder, tbx::Text &output, int32_t outputEncoding,
                   int32_t *exitStatus) {
  if (arguments.empty() || arguments[0].empty()) {
    if (exitStatus)
      *exitStatus = 0;
    return kShellNotStartedError;
  }
  return runChild(options, arguments, true, workingFolder, output, outputEncoding, exitStatus);
}

int32_t timeLimitFromSwitches(const char *switches, uint32_t *ticks) {
  uint32_t value = 0;
  if (getSwitchUnsigned(switches, "-TimeoutSecs", &value)) {
    if (value > kMaximumTimeoutSeconds)
      return kTimeLimitRangeError;
    *ticks = value * 60;
  } else if (getSwitchUnsigned(switches, "-TimeoutTicks", &value)) {
    if (value > kMaximumTimeoutTicks)
      return kTimeLimitRangeError;
    *ticks = value;
  } else {
    *ticks = kDefaultTimeoutTicks;
  }
  return 0;
}

int32_t timeLimitFromStepSeconds(long seconds, uint32_t *ticks) {
  const long effective = seconds == 0 ? 20 : seconds < 4 ? 4 : seconds;
  if (effective > static_cast<long>(kMaximumTimeoutSeconds))
    return kTimeLimitRangeError;
  *ticks = static_cast<uint32_t>(effective) * 60;
  return 0;
}

int32_t executeShellImpl(int16_t functionId, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                         tbx::Data &result) {
  if (parameters.Size() < 2) {
    setResultErrorCode(kParameterError, result);
    return 0;
  }
  char switches[1000];
  uint32_t cursor = 0;
  getParamAsCString(parameters, switches, sizeof switches, &cursor, 0);
  tbx::TextUniquePtr command;
  getParamAsText(parameters, *command, &cursor);
  const bool isStep = functionId == kExecuteShellStepId;
  auto stepValue = [&](uint32_t position) {
    uint32_t at = position;
    return isStep ? getParamAsInteger(parameters, &at) : kNotUsed;
  };

  ShellCommandOptions options;
  const long timeoutSeconds = stepValue(2);
  const int32_t limitStatus = timeoutSeconds != kNotUsed
                                  ? timeLimitFromStepSeconds(timeoutSeconds, &options.timeoutTicks)
                                  : timeLimitFromSwitches(switches, &options.timeoutTicks);
  if (limitStatus != 0) {
    setResultErrorCode(limitStatus, result);
    return 0;
  }
  const long showWindow = stepValue(6);
  options.showCommandWindow =
      showWindow != kNotUsed ? showWindow == 1 : hasSwitch(switches, "-ShowCommandWindow");
  const long encodingValue = stepValue(4);
  const int32_t encoding = encodingValue != kNotUsed
                               ? validEncodingOrUtf8(static_cast<int32_t>(encodingValue))
                               : parseEncodingSwitch(switches, tbx::kEncodingUTF8);
  const long waitValue = stepValue(3);
  options.dontWaitOnResult =
      waitValue != kNotUsed ? waitValue == 0 : hasSwitch(switches, "-DontWaitOnResult");
  const long waitAfter = stepValue(5);
  uint32_t waitAfterTicks = 0;
  if (waitAfter != kNotUsed && waitAfter > 0)
    options.waitAfterExitTicks = static_cast<uint32_t>(waitAfter) * 60;
  else if (getSwitchUnsigned(switches, "-WaitAfterExitTicks", &waitAfterTicks))
    options.waitAfterExitTicks = waitAfterTicks;

  tbx::TextUniquePtr output;
  if (command->GetSize() == 0) {
    setResultText(*output, result);
    return 0;
  }
  const int32_t status = runShellCommand(&options, *command, encoding, *output, encoding, nullptr);
  if (status != 0) {
    setResultErrorCode(status, result);
    return 0;
  }
  if (options.dontWaitOnResult) {
    setResultErrorCode(0, result);
    return 0;
  }
  convertLineEndings(*output, 9);
  setResultText(*output, result);
  return 0;
}

} // namespace varnel
