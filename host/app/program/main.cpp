// tabrix: runs plug-ins on Linux the way the host application runs them.
#include "host/app/HostCommandLine.h"

#include <CoreFoundation/CFFileSizeSignal.h>

#include <iostream>

int main(int argc, char **argv) {
  // A write beyond the file-size limit is answered by the call that made it, as a full disk.
  CFFileIgnoreSizeLimitSignal();
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tbx_host::runCommandLine(arguments, tbx_host::runningProgramFolder(), std::cout,
                                  std::cerr);
}
