// Runs a command line through /bin/sh, or a program with an argument vector and no shell, and
// collects its standard output into a host text within a time limit.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// The most output a run collects: 256 MiB, half a gigabyte as host text.
inline constexpr uint64_t kLargestShellOutput = uint64_t{256} << 20;

struct ShellCommandOptions {
  uint8_t showCommandWindow = 0; // no command window exists on this system
  uint8_t dontWaitOnResult = 0;  // the output is not collected; the run still waits for the exit
  uint32_t timeoutTicks = 1200;  // time limit in sixtieths of a second
  uint32_t waitAfterExitTicks = 240;            // not used by the runner on this system
  uint64_t largestOutput = kLargestShellOutput; // bytes of output collected at most
  // An open folder the program runs in (fchdir in the child), taking the place of runProgram's
  // working folder: a folder held by descriptor is never reached by its name again.
  int workingFolderDescriptor = -1;
  // An open file or folder the program gets as its descriptor kChildDescriptor, which it reaches
  // by the path TBXPathThroughDescriptor(kChildDescriptor) names.
  int descriptorForChild = -1;
  // An open file the program writes its standard error into (-1: the process's own).
  int errorOutputDescriptor = -1;
};

// A program ended by a signal has this exit status plus the signal's number, as in a shell.
inline constexpr int32_t kSignalExitStatusBase = 128;

// The number under which a program gets the options' descriptorForChild.
inline constexpr int kChildDescriptor = 3;

// Runs the command through "/bin/sh -c" in its own process group. Results: 0; -4218 when the
// shell cannot be started; -4230 when the time limit was reached and -4231 when the output grew
// beyond the options' largest output (the process group is then ended); the Mac OS code of the
// errno when reading failed. The output is appended (never emptied first) in the output
// encoding; in UTF-8 an invalid byte becomes U+FFFD. exitStatus (optional) receives the exit
// code as a shell reports it: 128 and the signal for a command a signal ended, 0 when it never
// started, 255 when waiting failed.
int32_t runShellCommand(const ShellCommandOptions *options, const tbx::Text &command,
                        int32_t commandEncoding, tbx::Text &output, int32_t outputEncoding,
                        int32_t *exitStatus);
// The same for a program found on PATH (or named by a path), given its arguments after the
// program name, run in workingFolder (null: the current folder) or the options' held folder. No
// shell sees the arguments.
int32_t runProgram(const ShellCommandOptions *options, const std::vector<std::string> &arguments,
                   const char *workingFolder, tbx::Text &output, int32_t outputEncoding,
                   int32_t *exitStatus);

// The time limit a function's switches set: "-TimeoutSecs=" (at most 86400 seconds) wins over
// "-TimeoutTicks=" (at most 5184000 ticks); without either 1200 ticks. 0, or -4239 out of range.
int32_t timeLimitFromSwitches(const char *switches, uint32_t *ticks);
// The time limit of a script step's timeout in seconds: 0 means 20 seconds and a value below 4
// (negative ones too) 4 seconds. 0, or -4239 above 86400 seconds.
int32_t timeLimitFromStepSeconds(long seconds, uint32_t *ticks);

// VnFile_ExecuteShell and the script step "Execute Shell".
int32_t executeShellImpl(int16_t functionId, const tbx::ExprEnv &environment,
                         const tbx::DataVect &parameters, tbx::Data &result);

} // namespace varnel
