// pagewright-convert [--timeout SECONDS] IN.ps OUT.pdf: converts a PostScript or EPS file through
// the Pagewright service, waiting as long as the service may work on it (or the seconds given),
// and asking once more when the service went away before it answered. Writes OUT.pdf whole or
// not at all.
#include "psconvert/Pagewright.h"
#include "psconvert/client/ServiceConversion.h"

#include <CoreServices/WholeFileWriter.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fail(const std::string &message) {
  std::fprintf(stderr, "pagewright-convert: %s\n", message.c_str());
  return 1;
}

// Reads the regular file at path whole, refusing anything else (a FIFO, a device) before it
// reads a byte, and anything longer than one request to the service can carry. The bytes go into
// memory nothing writes before the read (zero-filling megabytes costs as much as reading them) and
// are handed to the request as they are.
dispatch_data_t readProgram(const char *path, std::string &error) {
  const int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    return nullptr;
  }
  const size_t largest = largestServiceProgram();
  struct stat status {};
  bool fits = true;
  ssize_t count = 0;
  UInt8 *program = nullptr;
  size_t have = 0;
  if (fstat(descriptor, &status) != 0) {
    error = std::string("cannot read ") + path + ": " + std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    error = std::string("cannot read ") + path + ": not a regular file";
  } else {
    // The file may grow while it is read: the bound holds for what is read, not for its size.
    size_t room = std::min<size_t>(static_cast<size_t>(status.st_size), largest) + 1;
    program = static_cast<UInt8 *>(std::malloc(room));
    while (program && (count = read(descriptor, program + have, room - have)) != 0) {
      if (count < 0 && errno == EINTR)
        continue;
      if (count < 0)
        break;
      have += static_cast<size_t>(count);
      if (have > largest) {
        fits = false;
        break;
      }
      if (have == room) {
        room = std::min(largest + 1, 2 * have);
        auto *grown = static_cast<UInt8 *>(std::realloc(program, room));
        if (!grown)
          std::free(program);
        program = grown;
      }
    }
    if (!program)
      error = std::string("no memory to read ") + path;
    else if (count < 0)
      error = std::string("cannot read ") + path + ": " + std::strerror(errno);
    else if (!fits)
      error = std::string(path) + " is larger than the " + std::to_string(largest) +
              " bytes one request to Pagewright can carry";
  }
  close(descriptor);
  if (!error.empty()) {
    std::free(program);
    return nullptr;
  }
  return dispatch_data_create(program, have, nullptr, DISPATCH_DATA_DESTRUCTOR_FREE);
}

// What to say of a conversion that failed.
std::string failureText(const char *path, const ServiceConversionFailure &failure,
                        std::chrono::seconds wait) {
  const std::string what = std::string("Pagewright did not convert ") + path;
  switch (failure.kind) {
  case ServiceConversionFailure::Kind::refused:
    return what + ": " + failure.text;
  case ServiceConversionFailure::Kind::timedOut:
    return what + " within " + std::to_string(wait.count()) + " seconds";
  case ServiceConversionFailure::Kind::connectionEnded:
    break;
  }
  return what + ": the service could not be reached or went away";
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
  std::string error;
  dispatch_data_t program = readProgram(inputPath, error);
  if (!program)
    return fail(error);

  CFMutableDataRef pdf = CFDataCreateMutable(nullptr, 0);
  // The service tries twice itself: a second request only helps when the first ended early (the
  // service went away), not when the service answered or had all its time.
  ServiceConversionFailure failure;
  bool converted = convertPostScriptThroughService(program, pdf, wait, &failure) ||
                   (failure.kind == ServiceConversionFailure::Kind::connectionEnded &&
                    convertPostScriptThroughService(program, pdf, wait, &failure));
  dispatch_release(program);
  bool written =
      converted && TBXWriteWholeFile(
                       outputPath,
                       [pdf](int descriptor) {
                         return TBXWriteAllBytes(descriptor, CFDataGetBytePtr(pdf),
                                                 static_cast<std::size_t>(CFDataGetLength(pdf)));
                       },
                       error) == 0;
  CFRelease(pdf);
  if (!converted)
    return fail(failureText(inputPath, failure, wait));
  return written ? 0 : fail(error);
}
