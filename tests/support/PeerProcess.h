// Runs a real peer program (python3, iconv, md5sum, exiftool, …) and captures what it prints.
#pragma once

#include <string>
#include <vector>

namespace tbx_test {

struct PeerResult {
  int exitCode = -1;      // the exit status, or -1 when the program did not exit normally
  std::string output;     // everything written to standard output
  std::string errors;     // everything written to standard error
};

// Runs argv[0] (found on PATH) with the given arguments, feeding `input` to its standard input.
// No shell is involved. Throws std::runtime_error when the program cannot be started.
PeerResult runPeer(const std::vector<std::string> &argv, const std::string &input = {});

// Runs a Python snippet with Debian's interpreter (/usr/bin/python3), feeding `input`.
PeerResult runPython(const std::string &script, const std::string &input = {});

// True when the program can be found on PATH.
bool havePeer(const std::string &program);

} // namespace tbx_test
