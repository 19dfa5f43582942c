// tabrix: runs plug-ins on Linux the way the host application runs them.
#include "host/app/HostCommandLine.h"

#include <iostream>

int main(int argc, char **argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return tbx_host::runCommandLine(arguments, tbx_host::runningProgramFolder(), std::cout,
                                  std::cerr);
}
