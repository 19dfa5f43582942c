// The child process that runs Ghostscript: it reads the program from memory as its standard
// input, writes the PDF into its private folder, and says nothing anywhere. Ghostscript's library
// is loaded by the first conversion, before the first child starts.
#include "CGPostScriptInterpreter.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace tbx_cg {
namespace {

struct GhostscriptFunctions {
  decltype(&::gsapi_new_instance) gsapi_new_instance;
  decltype(&::gsapi_set_stdio) gsapi_set_stdio;
  decltype(&::gsapi_set_arg_encoding) gsapi_set_arg_encoding;
  decltype(&::gsapi_init_with_args) gsapi_init_with_args;
  decltype(&::gsapi_exit) gsapi_exit;
  decltype(&::gsapi_delete_instance) gsapi_delete_instance;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, gsapi_new_instance);
    CF_BIND_FUNCTION(symbols, gsapi_set_stdio);
    CF_BIND_FUNCTION(symbols, gsapi_set_arg_encoding);
    CF_BIND_FUNCTION(symbols, gsapi_init_with_args);
    CF_BIND_FUNCTION(symbols, gsapi_exit);
    CF_BIND_FUNCTION(symbols, gsapi_delete_instance);
  }
};

const GhostscriptFunctions *ghostscript(std::string *error = nullptr) {
  static cfinternal::LibraryFunctions<GhostscriptFunctions> functions(
      {TBX_SONAME_LIBGS}, "converting PostScript to PDF");
  return functions.get(error);
}

// The interpreter's exit status when it could not be set up (its limits, its folder, its instance).
constexpr int kCannotStart = 2;

// The interpreter reads its program from a file in its private folder: fed through the standard
// input callback, Ghostscript takes a few bytes a call and a long document costs it half again
// as much processor time.
constexpr const char *kProgramFileName = "program.ps";

int noInput(void *, char *, int) {
  return 0;
}

// Writes the whole program to a new file in the current folder; false when it cannot.
bool writeProgramFile(const uint8_t *program, size_t length) {
  const int file = open(kProgramFileName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (file < 0)
    return false;
  size_t written = 0;
  while (written < length) {
    const ssize_t count = write(file, program + written, length - written);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    written += static_cast<size_t>(count);
  }
  return close(file) == 0 && written == length;
}

int discardOutput(void *, const char *, int length) {
  return length;
}

// EPS says so on its first line ("%!PS-Adobe-3.0 EPSF-3.0").
bool isEncapsulated(const uint8_t *program, size_t length) {
  const uint8_t *end = program + std::min<size_t>(length, 256);
  const uint8_t *lineEnd =
      std::find_if(program, end, [](uint8_t byte) { return byte == '\n' || byte == '\r'; });
  std::string firstLine(program, lineEnd);
  return firstLine.rfind("%!", 0) == 0 && firstLine.find("EPSF") != std::string::npos;
}

size_t currentAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

long long limitSetting(const char *variable, long long fallback) {
  const char *setting = std::getenv(variable);
  if (!setting || !*setting)
    return fallback;
  char *rest = nullptr;
  long long value = std::strtoll(setting, &rest, 10);
  return *rest == '\0' && value > 0 ? value : fallback;
}

[[noreturn]] void runInterpreter(const GhostscriptFunctions &library, const uint8_t *program,
                                 size_t length, bool encapsulated, const std::string &folder,
                                 rlim_t addressSpace, rlim_t processorSeconds) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const rlimit memory{addressSpace, addressSpace};
  const rlimit processor{processorSeconds, processorSeconds};
  const rlimit noCore{0, 0};
  if (setrlimit(RLIMIT_AS, &memory) != 0 || setrlimit(RLIMIT_CPU, &processor) != 0 ||
      setrlimit(RLIMIT_CORE, &noCore) != 0 || chdir(folder.c_str()) != 0)
    _exit(kCannotStart);
  int nothing = open("/dev/null", O_RDWR);
  for (int stream = 0; stream < 3 && nothing >= 0; ++stream)
    dup2(nothing, stream);
  // The interpreter runs in this forked copy without exec: every descriptor the process had open
  // (a client's socket, a held lock) would otherwise stay open as long as the program runs.
  close_range(3, ~0U, 0);
  // Ghostscript's own temporary files stay in the private folder too.
  setenv("TMPDIR", folder.c_str(), 1);
  if (!writeProgramFile(program, length))
    _exit(kCannotStart);

  void *instance = nullptr;
  if (library.gsapi_new_instance(&instance, nullptr) < 0)
    _exit(kCannotStart);
  library.gsapi_set_stdio(instance, noInput, discardOutput, discardOutput);
  library.gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
  // The last argument runs the program file, which -dSAFER lets the interpreter read as a file
  // named on its command line.
  std::vector<const char *> arguments = {"gs",
                                         "-dSAFER",
                                         "-dBATCH",
                                         "-dNOPAUSE",
                                         "-dQUIET",
                                         "-sDEVICE=pdfwrite",
                                         "-sOutputFile=out.pdf"};
  if (encapsulated)
    arguments.push_back("-dEPSCrop");
  arguments.push_back(kProgramFileName);
  int code = library.gsapi_init_with_args(instance, static_cast<int>(arguments.size()),
                                          const_cast<char **>(arguments.data()));
  int exitCode = library.gsapi_exit(instance);
  library.gsapi_delete_instance(instance);
  _exit((code == 0 || code == gs_error_Quit) && exitCode == 0 ? 0 : 1);
}

bool raised(int abortDescriptor) {
  pollfd abort{abortDescriptor, POLLIN, 0};
  return abortDescriptor >= 0 && poll(&abort, 1, 0) > 0;
}

// Waits for the child until the deadline or an abort; ends it when either comes first.
bool finishedInTime(pid_t child, std::chrono::milliseconds limit, int abortDescriptor) {
  int processDescriptor = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  bool inTime = false;
  auto deadline = std::chrono::steady_clock::now() + limit;
  if (processDescriptor >= 0) {
    pollfd events[2] = {{processDescriptor, POLLIN, 0}, {abortDescriptor, POLLIN, 0}};
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      int ready = poll(events, abortDescriptor >= 0 ? 2 : 1,
                       static_cast<int>(std::max<long long>(left.count(), 0)));
      if (ready < 0 && errno == EINTR)
        continue;
      inTime = ready > 0 && (events[0].revents & POLLIN) != 0 && !raised(abortDescriptor);
      break;
    }
    close(processDescriptor);
  } else {
    while (!inTime && !raised(abortDescriptor) && std::chrono::steady_clock::now() < deadline) {
      siginfo_t state{};
      inTime = waitid(P_PID, static_cast<id_t>(child), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               state.si_pid == child;
      if (!inTime)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (!inTime)
    kill(child, SIGKILL);
  return inTime;
}

// The PDF the interpreter wrote, read into a buffer of its size; empty when it cannot be read.
std::vector<uint8_t> readOutput(const std::string &path) {
  std::vector<uint8_t> bytes;
  const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (file < 0)
    return bytes;
  if (fstat(file, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.resize(static_cast<size_t>(status.st_size));
    size_t have = 0;
    while (have < bytes.size()) {
      const ssize_t count = read(file, bytes.data() + have, bytes.size() - have);
      if (count < 0 && errno == EINTR)
        continue;
      if (count <= 0)
        break;
      have += static_cast<size_t>(count);
    }
    bytes.resize(have);
  }
  close(file);
  return bytes;
}

// Why a child that made no PDF ended, for one that was waited for.
std::string failureOf(bool inTime, int status, const PostScriptLimits &limits,
                      int abortDescriptor) {
  if (!inTime) {
    if (raised(abortDescriptor))
      return "the conversion was cancelled";
    return "the conversion passed its time limit of " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(limits.time).count()) +
           " seconds";
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotStart)
    return "the PostScript interpreter could not start";
  if (WIFSIGNALED(status))
    return "the PostScript interpreter was ended by signal " + std::to_string(WTERMSIG(status));
  // Ghostscript reports a program that passes the memory limit as an error of its own (VMerror).
  return "the PostScript failed with an error";
}

} // namespace

bool ghostscriptAvailable(std::string *error) {
  return ghostscript(error) != nullptr;
}

PostScriptLimits postScriptLimitsFromEnvironment() {
  return PostScriptLimits{
      std::chrono::milliseconds(1000 * limitSetting("TBX_PS_CONVERSION_TIME_LIMIT", 5)),
      static_cast<size_t>(limitSetting("TBX_PS_CONVERSION_MEMORY_LIMIT_MB", 1024)) << 20};
}

ConversionAbort::ConversionAbort() : descriptor_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ConversionAbort::~ConversionAbort() {
  if (descriptor_ >= 0)
    close(descriptor_);
}

void ConversionAbort::raise() {
  const uint64_t one = 1;
  if (descriptor_ >= 0 && write(descriptor_, &one, sizeof one) < 0) {
    // Already raised to the counter's limit: raised all the same.
  }
}

bool ConversionAbort::take() {
  uint64_t count = 0;
  return descriptor_ >= 0 && read(descriptor_, &count, sizeof count) == sizeof count && count > 0;
}

std::optional<std::vector<uint8_t>> convertPostScriptToPDF(const uint8_t *program, size_t length,
                                                           const PostScriptLimits &limits,
                                                           ConversionAbort *abort,
                                                           std::string *failure) {
  std::string ignored;
  std::string &reason = failure ? *failure : ignored;
  const int abortDescriptor = abort ? abort->descriptor() : -1;
  if (!program || length == 0) {
    reason = "there is no PostScript to convert";
    return std::nullopt;
  }
  if (raised(abortDescriptor)) {
    reason = "the conversion was cancelled";
    return std::nullopt;
  }
  const GhostscriptFunctions *library = ghostscript(&reason);
  if (library == nullptr)
    return std::nullopt;
  const char *temporary = std::getenv("TMPDIR");
  std::string pattern =
      std::string(temporary && *temporary ? temporary : "/tmp") + "/tbx-psconvert-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    reason =
        "cannot create a folder for the conversion like " + pattern + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const std::string folder = pattern;

  // The limits are measured here, before the child exists.
  const bool encapsulated = isEncapsulated(program, length);
  const rlim_t addressSpace = currentAddressSpace() + limits.memoryBytes;
  const rlim_t processorSeconds =
      static_cast<rlim_t>(std::chrono::ceil<std::chrono::seconds>(limits.time).count()) + 1;

  std::optional<std::vector<uint8_t>> pdf;
  pid_t child = fork();
  if (child == 0)
    runInterpreter(*library, program, length, encapsulated, folder, addressSpace, processorSeconds);
  if (child < 0)
    reason = std::string("cannot start the PostScript interpreter: ") + std::strerror(errno);
  if (child > 0) {
    bool inTime = finishedInTime(child, limits.time, abortDescriptor);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (inTime && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
      std::vector<uint8_t> bytes = readOutput(folder + "/out.pdf");
      if (bytes.size() > 5 && std::memcmp(bytes.data(), "%PDF-", 5) == 0)
        pdf = std::move(bytes);
      else
        reason = "the PostScript made no PDF";
    } else {
      reason = failureOf(inTime, status, limits, abortDescriptor);
    }
  }
  std::error_code removal;
  std::filesystem::remove_all(folder, removal);
  return pdf;
}

} // namespace tbx_cg
