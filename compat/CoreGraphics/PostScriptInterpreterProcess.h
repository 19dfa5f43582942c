// The processes that run Ghostscript: each sets the interpreter up in a private folder of its own,
// then waits for one program and ends with it. One is kept set up ahead, so that a conversion
// finds its interpreter ready rather than paying for the setting up itself; they are started from
// a copy of the caller made once, so that the caller's memory is not shared with them.
#pragma once

#include "PostScriptConversionFolder.h"

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tbx_cg {

// Ghostscript's library, loaded on first use; null, *error saying why, when it cannot be.
struct GhostscriptFunctions;
const GhostscriptFunctions *ghostscript(std::string *error = nullptr);

// The file in an interpreter's folder that it runs as its program.
inline constexpr const char *kProgramFileName = "program.ps";
// The PDF the interpreter writes into its folder.
inline constexpr const char *kOutputFileName = "out.pdf";
// The exit status of an interpreter that could not be set up (its limits, its instance).
inline constexpr int kInterpreterCannotStart = 2;

// What an interpreter is set up with: the folder its private folder goes in, and the memory it may
// use on top of what the process it is started from holds (setting Ghostscript up counts).
struct InterpreterSetting {
  std::string temporaryRoot;
  size_t memoryBytes = 0;
  bool operator==(const InterpreterSetting &) const = default;
};

// The limit of one program: the processor seconds it may use on top of what setting up took.
struct ProgramLimits {
  rlim_t processorSeconds;
};

// An interpreter process waiting for its program. The caller owns it: it writes the program into
// the folder and sends the limits (runProgram), waits for the process and removes the folder
// (removeConversionFolder); or discards it (discardInterpreter). The interpreter removes the
// folder itself when it ends without a program; when the caller is killed while the interpreter
// runs, the process it was started from removes the folder once the interpreter has ended.
struct InterpreterProcess {
  pid_t process = -1;
  int commands = -1;
  ConversionFolder folder;
};

// The interpreter for the next program: the one set up ahead when it is still there and of the same
// setting, else one started now; another is then set up ahead for the conversion after this one.
// False, *failure saying why, when none can start.
bool takeInterpreter(const InterpreterSetting &setting, InterpreterProcess *interpreter,
                     std::string *failure);

// Tells the interpreter to run the program in its folder within the limits; false when it is gone.
bool runProgram(InterpreterProcess &interpreter, const ProgramLimits &limits);

// Ends an interpreter that will run nothing: the process is ended and waited for, its folder
// removed.
void discardInterpreter(InterpreterProcess &interpreter);

} // namespace tbx_cg
