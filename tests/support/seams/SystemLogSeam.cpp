// A test seam loaded with LD_PRELOAD into a process under test: each message the process sends to
// the system log is appended as a line to the file TBX_TEST_SYSTEM_LOG names, so that a test reads
// what a user would find in the log on machines where no system log runs (test containers have no
// /dev/log). Without the setting, messages go to the system log as before. Never linked into
// shipped code.
#include <dlfcn.h>
#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using SystemLogFunction = void (*)(int, const char *, va_list);

void appendToFile(const char *path, const char *format, va_list arguments) {
  va_list measuring;
  va_copy(measuring, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measuring);
  va_end(measuring);
  if (length < 0)
    return;
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(line.data(), line.size(), format, arguments);
  line.back() = '\n';
  const int file = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0)
    return;
  if (write(file, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    std::fputs("system log seam: a message was cut short\n", stderr);
  close(file);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void vsyslog(int priority, const char *format,
                                                    va_list arguments) {
  const int failure = errno;
  if (const char *path = std::getenv("TBX_TEST_SYSTEM_LOG")) {
    errno = failure; // for "%m"
    appendToFile(path, format, arguments);
  } else if (const auto next = reinterpret_cast<SystemLogFunction>(dlsym(RTLD_NEXT, "vsyslog"))) {
    errno = failure;
    next(priority, format, arguments);
  }
  errno = failure;
}

__attribute__((visibility("default"))) void syslog(int priority, const char *format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsyslog(priority, format, arguments);
  va_end(arguments);
}
}
