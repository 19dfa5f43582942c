// The command runner: posix_spawn into a new process group, output read with poll against the
// deadline, and the process group ended when the time limit is reached or the output outgrows
// what a run collects.
#include "fileplugin/core/ShellCommand.h"
#include "fileplugin/core/FunctionIds.h"

#include "fileplugin/core/CommandOutput.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/FileAccess.h"
#include "fileplugin/core/LineEndings.h"
#include "fileplugin/core/ParametersAndResults.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"

#include <CoreFoundation/CFChildSignals.h>
#include <CoreServices/OSServices.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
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
// At most this many bytes are read before the time limit is looked at again.
constexpr std::size_t kOutputGatherSize = 256 * 1024;
// Bytes asked for by one read.
constexpr std::size_t kReadBlockSize = 64 * 1024;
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

// Output in an encoding other than UTF-8, gathered whole, in the text. Output the host cannot
// read in that encoding is kept byte for byte rather than dropped.
void appendOutput(const char *bytes, std::size_t size, tbx::Text &text, int32_t encoding) {
  if (size == 0)
    return;
  if (appendBytesWithEncoding(bytes, static_cast<int64_t>(size), text, encoding) != 0)
    appendBytesAsCodePoints(reinterpret_cast<const uint8_t *>(bytes), static_cast<uint32_t>(size),
                            text);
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

// How a child ended: the status a shell reports for it (its exit code, or 128 and the signal
// that ended it, so that a program killed before it finished, by the out-of-memory killer, a
// resource limit or a crash, never reads as one that succeeded) and that signal (0 for an exit).
struct ChildEnding {
  int32_t exitStatus = 0;
  int signal = 0;
};

ChildEnding endingOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus))
    return {kSignalExitStatusBase + WTERMSIG(waitStatus), WTERMSIG(waitStatus)};
  return {WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 0, 0};
}

// Runs the program and hands its output, as it comes, to the receiver.
int32_t runChild(const ShellCommandOptions *options, const std::vector<std::string> &argv,
                 bool searchPath, const char *workingFolder, CommandOutputReceiver &output,
                 ChildEnding &ending) {
  ending = {};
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
  if (options && options->errorOutputDescriptor >= 0)
    posix_spawn_file_actions_adddup2(&actions, options->errorOutputDescriptor, STDERR_FILENO);
  if (options && options->workingFolderDescriptor >= 0)
    posix_spawn_file_actions_addfchdir_np(&actions, options->workingFolderDescriptor);
  else if (workingFolder)
    posix_spawn_file_actions_addchdir_np(&actions, workingFolder);
  // Handed on from a copy of its own: a descriptor that already has the child's number would keep
  // its close-on-exec flag through the dup2.
  const UniqueDescriptor forChild(
      options && options->descriptorForChild >= 0
          ? fcntl(options->descriptorForChild, F_DUPFD_CLOEXEC, kChildDescriptor + 1)
          : -1);
  if (options && options->descriptorForChild >= 0) {
    if (!forChild.valid()) {
      posix_spawn_file_actions_destroy(&actions);
      close(pipeEnds[0]);
      close(pipeEnds[1]);
      return kShellNotStartedError;
    }
    posix_spawn_file_actions_adddup2(&actions, forChild.get(), kChildDescriptor);
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // The command gets the signals a shell gives it: a write past the file-size limit ends it by
  // SIGXFSZ (the host ignores that signal), a closed pipe by SIGPIPE.
  CFSpawnAttributesSetDefaultSignals(&attributes);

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
  uint64_t collected = 0;
  if (collect) {
    // What is ready is read with non-blocking reads straight into the output; poll waits only
    // when the pipe is empty. A larger pipe lets the command run ahead.
    fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    fcntl(pipeEnds[0], F_SETPIPE_SZ, kPipeCapacity);
    for (;;) {
      pollfd descriptor{pipeEnds[0], POLLIN, 0};
      const int ready = poll(&descriptor, 1, millisecondsUntil(startTicks, limitTicks));
      if (ready < 0 && errno == EINTR)
        continue;
      if (ready == 0) {
        status = kShellTimeLimitError;
        break;
      }
      bool ended = false;
      int readError = 0;
      for (std::size_t gathered = 0; gathered < kOutputGatherSize;) {
        // One more block, never more than one byte past the largest output.
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<uint64_t>(kReadBlockSize, largestOutput + 1 - collected));
        char *room = output.room(wanted);
        if (room == nullptr) {
          readError = ENOMEM;
          break;
        }
        const ssize_t count = read(pipeEnds[0], room, wanted);
        if (count > 0) {
          // What a run collects, and no byte more.
          const auto kept = static_cast<std::size_t>(
              std::min<uint64_t>(static_cast<uint64_t>(count), largestOutput - collected));
          collected += static_cast<uint64_t>(count);
          gathered += static_cast<std::size_t>(count);
          if (!output.take(kept)) {
            readError = ENOMEM;
            break;
          }
          if (collected > largestOutput)
            break;
        } else if (count == 0) {
          ended = true;
          break;
        } else if (errno != EINTR) {
          if (errno != EAGAIN)
            readError = errno;
          break;
        }
      }
      if (collected > largestOutput) {
        status = kShellOutputLimitError;
        break;
      }
      if (readError != 0) {
        errno = readError;
        status = errnoToOSErr();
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
  ending = waitFailed ? ChildEnding{255, 0} : endingOf(waitStatus);
  return status;
}

// The command line in the command encoding, converted whole however many bytes its characters
// need; false when it cannot be converted.
bool commandLineOf(const tbx::Text &command, int32_t encoding, std::string &line) {
  char *bytes = nullptr;
  uint64_t length = 0;
  if (textToNewBytes(command, encoding, false, &bytes, &length) != 0 || !bytes)
    return false;
  line.assign(bytes, std::min<uint64_t>(std::strlen(bytes), length));
  delete[] bytes;
  return true;
}

// Runs the program with its output appended to the text in the encoding, every line end made CR
// when asked: UTF-8 is decoded read by read, so that the output is held only as the text; any
// other encoding is gathered whole and decoded once.
int32_t runIntoText(const ShellCommandOptions *options, const std::vector<std::string> &argv,
                    bool searchPath, const char *workingFolder, tbx::Text &output, int32_t encoding,
                    bool lineEndsToCR, ChildEnding &ending) {
  if (encoding == tbx::kEncodingUTF8) {
    CommandOutputUtf8Text text(output, lineEndsToCR);
    const int32_t status = runChild(options, argv, searchPath, workingFolder, text, ending);
    return text.finish() || status != 0 ? status : kOutOfMemoryError;
  }
  int32_t status = 0;
  {
    CommandOutputBytes bytes;
    status = runChild(options, argv, searchPath, workingFolder, bytes, ending);
    // Native text writes line ends as single bytes: they are made CR before decoding.
    if (lineEndsToCR && encoding == tbx::kEncodingNative) {
      bytes.shrink(convertByteLineEndsToCR(bytes.data(), bytes.size()));
      lineEndsToCR = false;
    }
    appendOutput(bytes.data(), bytes.size(), output, encoding);
  }
  if (lineEndsToCR)
    convertLineEndings(output, kLineEndingAllToCR);
  return status;
}

// Runs the command line through the shell, as runShellCommand says.
int32_t runThroughShell(const ShellCommandOptions *options, const tbx::Text &command,
                        int32_t commandEncoding, tbx::Text &output, int32_t outputEncoding,
                        bool lineEndsToCR, ChildEnding &ending) {
  std::string commandLine;
  if (!commandLineOf(command, commandEncoding, commandLine)) {
    ending = {};
    return kShellNotStartedError;
  }
  return runIntoText(options, {"/bin/sh", "-c", commandLine}, false, nullptr, output,
                     outputEncoding, lineEndsToCR, ending);
}

} // namespace

int32_t runShellCommand(const ShellCommandOptions *options, const tbx::Text &command,
                        int32_t commandEncoding, tbx::Text &output, int32_t outputEncoding,
                        int32_t *exitStatus) {
  ChildEnding ending;
  const int32_t status =
      runThroughShell(options, command, commandEncoding, output, outputEncoding, false, ending);
  if (exitStatus)
    *exitStatus = ending.exitStatus;
  return status;
}

int32_t runProgram(const ShellCommandOptions *options, const std::vector<std::string> &arguments,
                   const char *workingFolder, tbx::Text &output, int32_t outputEncoding,
                   int32_t *exitStatus) {
  if (arguments.empty() || arguments[0].empty()) {
    if (exitStatus)
      *exitStatus = 0;
    return kShellNotStartedError;
  }
  ChildEnding ending;
  const int32_t status =
      runIntoText(options, arguments, true, workingFolder, output, outputEncoding, false, ending);
  if (exitStatus)
    *exitStatus = ending.exitStatus;
  return status;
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
  // The output is held once, as the result's units, and its line ends made CR as it is decoded.
  ChildEnding ending;
  int32_t status = runThroughShell(&options, *command, encoding, *output, encoding, true, ending);
  // A shell that a signal ended did not finish its command: the call answers the status a shell
  // reports for it. Only a command that did not wait on its result may die of the pipe the
  // runner closed unread.
  if (status == 0 && ending.signal != 0 && !(options.dontWaitOnResult && ending.signal == SIGPIPE))
    status = ending.exitStatus;
  if (status != 0 || options.dontWaitOnResult) {
    setResultErrorCode(status, result);
    return 0;
  }
  setResultText(*output, result);
  return 0;
}

} // namespace varnel
