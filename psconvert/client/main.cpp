// pagewright-convert IN.ps OUT.pdf: converts a PostScript or EPS file through the Pagewright
// service, trying twice as the EPS import does. Writes OUT.pdf whole or not at all.
#include "psconvert/client/ServiceConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int fail(const std::string &message) {
  std::fprintf(stderr, "pagewright-convert: %s\n", message.c_str());
  return 1;
}

// Writes bytes beside path and renames them over it, so that path never holds a partial PDF.
bool writeAtomically(const std::string &path, const UInt8 *bytes, size_t length,
                     std::string &error) {
  std::string temporary = path + ".XXXXXX";
  int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    error = "cannot create a file beside " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t written = 0;
  while (written < length) {
    ssize_t count = write(descriptor, bytes + written, length - written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    written += static_cast<size_t>(count);
  }
  bool complete = written == length && fchmod(descriptor, 0644) == 0 && fsync(descriptor) == 0;
  int closeResult = close(descriptor);
  if (!complete || closeResult != 0 || rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3)
    return fail("usage: pagewright-convert IN.ps OUT.pdf");
  std::ifstream input(argv[1], std::ios::binary);
  if (!input)
    return fail(std::string("cannot read ") + argv[1]);
  std::vector<UInt8> program((std::istreambuf_iterator<char>(input)),
                             std::istreambuf_iterator<char>());
  if (input.bad())
    return fail(std::string("cannot read ") + argv[1]);

  CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
  bool converted = convertPostScriptThroughService(program.data(), program.size(), pdf) ||
                   convertPostScriptThroughService(program.data(), program.size(), pdf);
  std::string error;
  bool written = converted && writeAtomically(argv[2], CFDataGetBytePtr(pdf),
                                              static_cast<size_t>(CFDataGetLength(pdf)), error);
  CFRelease(pdf);
  if (!converted)
    return fail(std::string("Pagewright did not convert ") + argv[1]);
  return written ? 0 : fail(error);
}
