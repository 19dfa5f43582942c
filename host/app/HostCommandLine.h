// The tabrix command line: options, the eval, run and functions commands, and their output.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace tbx_host {

// Runs one command line (without the program name) and returns the exit status: 0 when every
// calculation succeeded, 1 when one failed, 2 for a wrong command line or an unusable database.
// `programFolder` is where the program lies; the default plug-in folder is ../plugins from it.
int runCommandLine(const std::vector<std::string> &arguments, const std::string &programFolder,
                   std::ostream &out, std::ostream &err);

// The folder that holds the running program.
std::string runningProgramFolder();

} // namespace tbx_host
