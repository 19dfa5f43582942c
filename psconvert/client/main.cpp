// pagewright-convert [--timeout SECONDS] IN.ps OUT.pdf: converts a PostScript or EPS file through
// the Pagewright service, waiting as long as the service may work on it (or the seconds given),
// and asking once more when the first request ended early. Writes OUT.pdf whole or not at all.
#include "psconvert/Pagewright.h"
#include "psconvert/client/ServiceConversion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

// The seconds of --timeout: a whole number from 1 up.
bool parseSeconds(const char *text, std::chrono::seconds *seconds) {
  char *rest = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &rest, 10);
  if (errno != 0 || rest == text || *rest != '\0' || value < 1 || value > 86400)
    return false;
  *seconds = std::chrono::seconds(value);
  return true;
}

} // namespace

int main(int argc, char **argv) {
  const char *const usage = "usage: pagewright-convert [--timeout SECONDS] IN.ps OUT.pdf";
  std::chrono::seconds wait = Pagewright::RequestTimeLimit();
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "--timeout") == 0) {
    if (argc < 3 || !parseSeconds(argv[2], &wait))
      return fail(usage);
    first = 3;
  }
  if (argc - first != 2)
    return fail(usage);
  const char *inputPath = argv[first];
  const char *outputPath = argv[first + 1];
  std::ifstream input(inputPath, std::ios::binary);
  if (!input)
    return fail(std::string("cannot read ") + inputPath);
  std::vector<UInt8> program((std::istreambuf_iterator<char>(input)),
                             std::istreambuf_iterator<char>());
  if (input.bad())
    return fail(std::string("cannot read ") + inputPath);

  CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
  // The service tries twice itself: a second request only helps when the first ended early (the
  // service went away), not when the service had all its time.
  bool timedOut = false;
  bool converted =
      convertPostScriptThroughService(program.data(), program.size(), pdf, wait, &timedOut) ||
      (!timedOut && convertPostScriptThroughService(program.data(), program.size(), pdf, wait));
  std::string error;
  bool written = converted && writeAtomically(outputPath, CFDataGetBytePtr(pdf),
                                              static_cast<size_t>(CFDataGetLength(pdf)), error);
  CFRelease(pdf);
  if (!converted)
    return fail(std::string("Pagewright did not convert ") + inputPath);
  return written ? 0 : fail(error);
}
