// Ghostscript's interpreter processes: each sets Ghostscript up in its private folder, waits on its
// command socket for the limits of its one program, runs the program written into the folder
// meanwhile, and ends. They are cloned, without exec, from a starter forked once from the caller;
// the starter and the one interpreter set up ahead come from a thread that lives as long as the
// process, so that they outlive whichever thread asked for them.
#include "PostScriptInterpreterProcess.h"

#include <CoreFoundation/CFLibraryOnFirstUse.h>

#include <ghostscript/gserrors.h>
#include <ghostscript/iapi.h>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace tbx_cg {

struct GhostscriptFunctions {
  decltype(&::gsapi_new_instance) gsapi_new_instance;
  decltype(&::gsapi_set_stdio) gsapi_set_stdio;
  decltype(&::gsapi_set_arg_encoding) gsapi_set_arg_encoding;
  decltype(&::gsapi_init_with_args) gsapi_init_with_args;
  decltype(&::gsapi_run_file) gsapi_run_file;
  decltype(&::gsapi_exit) gsapi_exit;
  decltype(&::gsapi_delete_instance) gsapi_delete_instance;

  void bind(cfinternal::LibrarySymbols &symbols) {
    CF_BIND_FUNCTION(symbols, gsapi_new_instance);
    CF_BIND_FUNCTION(symbols, gsapi_set_stdio);
    CF_BIND_FUNCTION(symbols, gsapi_set_arg_encoding);
    CF_BIND_FUNCTION(symbols, gsapi_init_with_args);
    CF_BIND_FUNCTION(symbols, gsapi_run_file);
    CF_BIND_FUNCTION(symbols, gsapi_exit);
    CF_BIND_FUNCTION(symbols, gsapi_delete_instance);
  }
};

const GhostscriptFunctions *ghostscript(std::string *error) {
  static cfinternal::LibraryFunctions<GhostscriptFunctions> functions(
      {TBX_SONAME_LIBGS}, "converting PostScript to PDF");
  return functions.get(error);
}

namespace {

// The descriptor an interpreter process (or the starter) reads its commands from.
constexpr int kCommandDescriptor = 3;
// Set in the environment of the program run as the starter.
constexpr const char *kStarterVariable = "TBX_PS_INTERPRETER_STARTER";

int noInput(void *, char *, int) {
  return 0;
}

int discardOutput(void *, const char *, int length) {
  return length;
}

// The interpreter runs on the allocator's arena of the thread that forked it, whose heaps glibc
// trims back after large frees: setting Ghostscript up alone then costs over a hundred madvise
// calls, each flushing the page tables, a fifth of the processor time of a one-page conversion. A
// process that lives for one program gives nothing back before it ends; the memory limit still
// bounds what it holds.
void keepFreedMemory() {
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
}

bool readWhole(int descriptor, void *bytes, size_t length) {
  auto *into = static_cast<uint8_t *>(bytes);
  size_t have = 0;
  while (have < length) {
    const ssize_t count = read(descriptor, into + have, length - have);
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      return false;
    have += static_cast<size_t>(count);
  }
  return true;
}

size_t currentAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// The processor seconds this process has used, rounded up.
rlim_t processorSecondsUsed() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const long long microseconds = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1'000'000LL +
                                 usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
  return static_cast<rlim_t>((microseconds + 999'999) / 1'000'000);
}

// Moves descriptor to kCommandDescriptor, points the standard streams at /dev/null and closes
// every other descriptor; false when it cannot.
bool keepOnlyCommands(int descriptor) {
  const int nothing = open("/dev/null", O_RDWR);
  const int command = fcntl(descriptor, F_DUPFD, kCommandDescriptor + 1);
  for (int stream = 0; stream < 3 && nothing >= 0; ++stream)
    dup2(nothing, stream);
  if (command < 0 || dup2(command, kCommandDescriptor) < 0)
    return false;
  close_range(kCommandDescriptor + 1, ~0U, 0);
  return true;
}

// The interpreter's own folder, open.
struct OwnFolder {
  int folder = -1;
  int parent = -1;
  std::string name;
};
OwnFolder ownFolder;

// Opens the folder the interpreter works in (its current folder) and takes its lock; false when
// it cannot, or when the folder is being removed.
bool holdOwnFolder(const std::string &path) {
  const size_t slash = path.rfind('/');
  ownFolder.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  ownFolder.folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (ownFolder.folder < 0)
    return false;
  ownFolder.parent = openat(ownFolder.folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return ownFolder.parent >= 0 && lockConversionFolder(ownFolder.folder);
}

void removeOwnFolder() {
  removeConversionFolderAt(ownFolder.parent, ownFolder.name.c_str(), ownFolder.folder);
}

// The interpreter process. It keeps none of the caller's descriptors (a client's socket or a held
// lock would otherwise stay open as long as it lives), says nothing anywhere, and keeps
// Ghostscript's own temporary files in its folder, which it holds locked as long as it lives.
// Ghostscript is set up as ps2pdf sets it (PDF 1.4 through pdfwrite, quietly, without pauses)
// under -dSAFER, and crops EPS to its bounding box (-dEPSCrop acts on EPS alone). The program file
// is run as a file named on the command line would be, which -dSAFER lets it read.
[[noreturn]] void serveOneProgram(const GhostscriptFunctions &library, int commands,
                                  const std::string &folder, size_t memoryBytes, pid_t parent) {
  // The memory limit holds from before Ghostscript is set up, which counts against it.
  const rlim_t addressSpace = currentAddressSpace() + memoryBytes;
  const rlimit memory{addressSpace, addressSpace};
  const rlimit noCore{0, 0};
  if (!keepOnlyCommands(commands) || setrlimit(RLIMIT_AS, &memory) != 0 ||
      setrlimit(RLIMIT_CORE, &noCore) != 0 || chdir(folder.c_str()) != 0 || !holdOwnFolder(folder))
    _exit(kInterpreterCannotStart);
  setenv("TMPDIR", folder.c_str(), 1);
  keepFreedMemory();

  void *instance = nullptr;
  int setUp = library.gsapi_new_instance(&instance, nullptr);
  const std::string output = std::string("-sOutputFile=") + kOutputFileName;
  if (setUp >= 0) {
    library.gsapi_set_stdio(instance, noInput, discardOutput, discardOutput);
    library.gsapi_set_arg_encoding(instance, GS_ARG_ENCODING_UTF8);
    const char *arguments[] = {
        "gs",          "-dSAFER",           "-dBATCH",   "-dNOPAUSE",
        "-dQUIET",     "-sDEVICE=pdfwrite", "-dEPSCrop", "-dCompatibilityLevel=1.4",
        output.c_str()};
    setUp = library.gsapi_init_with_args(instance, static_cast<int>(std::size(arguments)),
                                         const_cast<char **>(arguments));
  }

  // The caller closes the socket without a program when it has no more use for the process, or
  // when it ends itself: the folder goes with the process then.
  ProgramLimits limits{};
  if (!readWhole(kCommandDescriptor, &limits, sizeof limits)) {
    removeOwnFolder();
    _exit(0);
  }
  // Running, it ends with the process it converts for (strictly, with the thread of it that forked
  // the interpreter or its starter); the starter, or for an interpreter forked without it the
  // next service, then removes its folder.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) {
    removeOwnFolder();
    _exit(kInterpreterCannotStart);
  }
  if (setUp < 0)
    _exit(kInterpreterCannotStart);
  const rlim_t seconds = processorSecondsUsed() + limits.processorSeconds;
  const rlimit processor{seconds, seconds};
  if (setrlimit(RLIMIT_CPU, &processor) != 0)
    _exit(kInterpreterCannotStart);
  // By its full path: Ghostscript looks for a relative name in its own folders first.
  const std::string program = folder + "/" + kProgramFileName;
  int exitCode = 0;
  const int code = library.gsapi_run_file(instance, program.c_str(), 0, &exitCode);
  const int ended = library.gsapi_exit(instance);
  library.gsapi_delete_instance(instance);
  _exit((code == 0 || code == gs_error_Quit) && ended == 0 ? 0 : 1);
}

// A request to the starter: the memory limit and the folder, with room for the descriptor it
// carries.
msghdr startMessage(iovec (&parts)[2], char *space, size_t spaceLength) {
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = 2;
  message.msg_control = space;
  message.msg_controllen = spaceLength;
  return message;
}

// Interpreters are started from a copy of this process made once, not from this process itself: a
// process forked from this one shares every page this one has, so each page this one then writes
// while the interpreter waits (the next request as it arrives, above all) is copied, every
// processor's page tables flushed, a quarter of the processor time of a long conversion. The
// starter clones each interpreter as a child of this process (CLONE_PARENT), so that this process
// waits for it as for one it forked.
class InterpreterStarter {
public:
  // Forks the starter; false when it cannot.
  // The starter is this program run afresh (exec'd, so that it holds no lock another thread of this
  // process held when it forked), which becomes the starter as its library loads
  // (becomeStarterWhenAsked).
  bool begin() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
      return false;
    std::vector<std::string> settings = {std::string(kStarterVariable) + "=1"};
    for (char **entry = environ; *entry; ++entry)
      if (std::strncmp(*entry, kStarterVariable, std::strlen(kStarterVariable)) != 0)
        settings.emplace_back(*entry);
    std::vector<char *> environment;
    for (auto &setting : settings)
      environment.push_back(setting.data());
    environment.push_back(nullptr);
    char name[] = "tbx-postscript-starter";
    char *arguments[] = {name, nullptr};
    const pid_t starter = fork();
    if (starter == 0) {
      // Only what is safe between fork and exec.
      if (dup2(ends[1], kCommandDescriptor) == kCommandDescriptor)
        execve("/proc/self/exe", arguments, environment.data());
      _exit(kInterpreterCannotStart);
    }
    close(ends[1]);
    if (starter < 0) {
      close(ends[0]);
      return false;
    }
    std::lock_guard lock(mutex_);
    control_ = ends[0];
    return true;
  }

  // Starts an interpreter, a child of this process, in folder with commands as its command socket
  // and the memory limit; -1 when the starter is not there.
  pid_t start(const std::string &folder, size_t memoryBytes, int commands) {
    std::lock_guard lock(mutex_);
    if (control_ < 0)
      return -1;
    iovec parts[2] = {{&memoryBytes, sizeof memoryBytes},
                      {const_cast<char *>(folder.data()), folder.size()}};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message = startMessage(parts, space, sizeof space);
    cmsghdr *rights = CMSG_FIRSTHDR(&message);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(rights), &commands, sizeof(int));
    pid_t child = -1;
    if (sendmsg(control_, &message, MSG_NOSIGNAL) !=
            static_cast<ssize_t>(sizeof memoryBytes + folder.size()) ||
        recv(control_, &child, sizeof child, 0) != sizeof child) {
      close(control_);
      control_ = -1;
      return -1;
    }
    return child;
  }

  // The starter: it holds no descriptor but its control socket and its interpreters' folders,
  // and ends when the process that started it closes the socket (or ends). It keeps each folder
  // open until the folder is released, so that when the process it starts for is killed, and its
  // interpreters with it, it removes what they left: a copy of the document they converted.
  [[noreturn]] static void serveStarts(const GhostscriptFunctions &library, int control) {
    if (!keepOnlyCommands(control))
      _exit(kInterpreterCannotStart);
    const pid_t parent = getppid();
    std::vector<ConversionFolder> folders;
    for (;;) {
      size_t memoryBytes = 0;
      char folder[PATH_MAX + 1];
      iovec parts[2] = {{&memoryBytes, sizeof memoryBytes}, {folder, PATH_MAX}};
      alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
      msghdr message = startMessage(parts, space, sizeof space);
      const ssize_t length = recvmsg(kCommandDescriptor, &message, 0);
      if (length <= static_cast<ssize_t>(sizeof memoryBytes))
        endWithTheProcessStartedFor(folders);
      folder[length - sizeof memoryBytes] = '\0';
      int commands = -1;
      if (cmsghdr *rights = CMSG_FIRSTHDR(&message);
          rights && rights->cmsg_level == SOL_SOCKET && rights->cmsg_type == SCM_RIGHTS)
        std::memcpy(&commands, CMSG_DATA(rights), sizeof(int));
      // Folders removed since, by their conversions, are let go.
      std::erase_if(folders, [](ConversionFolder &started) {
        return removeConversionFolderWhenReleased(started, false);
      });
      pid_t child = -1;
      if (commands >= 0) {
        child = static_cast<pid_t>(syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0));
        if (child == 0)
          serveOneProgram(library, commands, folder, memoryBytes, parent);
        close(commands);
      }
      if (const int descriptor =
              child > 0 ? open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
          descriptor >= 0)
        folders.push_back(ConversionFolder{folder, descriptor});
      if (send(kCommandDescriptor, &child, sizeof child, MSG_NOSIGNAL) != sizeof child)
        endWithTheProcessStartedFor(folders);
    }
  }

private:
  // Once the process the starter starts for is gone, its interpreters end with it: their folders
  // are released as they do.
  [[noreturn]] static void endWithTheProcessStartedFor(std::vector<ConversionFolder> &folders) {
    for (ConversionFolder &started : folders)
      removeConversionFolderWhenReleased(started, true);
    _exit(0);
  }

  std::mutex mutex_;
  int control_ = -1;
};

// Starts an interpreter process in a new private folder under temporaryRoot: through the starter
// when it is there, else forked from this process.
bool startInterpreter(const GhostscriptFunctions &library, InterpreterStarter &starter,
                      const InterpreterSetting &setting, InterpreterProcess *interpreter,
                      std::string *failure) {
  ConversionFolder folder;
  if (!createConversionFolder(setting.temporaryRoot, &folder, failure))
    return false;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    *failure = std::string("cannot start the PostScript interpreter: ") + std::strerror(errno);
    removeConversionFolder(folder);
    return false;
  }
  pid_t child = starter.start(folder.path, setting.memoryBytes, ends[1]);
  if (child < 0) {
    const pid_t self = getpid();
    child = fork();
    if (child == 0)
      serveOneProgram(library, ends[1], folder.path, setting.memoryBytes, self);
  }
  close(ends[1]);
  if (child < 0) {
    *failure = std::string("cannot start the PostScript interpreter: ") + std::strerror(errno);
    close(ends[0]);
    removeConversionFolder(folder);
    return false;
  }
  *interpreter = InterpreterProcess{child, ends[0], folder};
  return true;
}

bool hasEnded(pid_t process) {
  siginfo_t state{};
  return waitid(P_PID, static_cast<id_t>(process), &state, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         state.si_pid == process;
}

// The interpreter set up ahead, and the thread that starts it. The thread lives as long as the
// process: the starter is its child, and an interpreter ends when the thread that started it (or
// the starter's parent thread, for those the starter clones) ends.
class ReadyInterpreter {
public:
  static ReadyInterpreter &shared() {
    // Never destroyed: its thread waits on it until the process ends.
    static auto *ready = new ReadyInterpreter;
    return *ready;
  }

  // The one set up ahead for temporaryRoot when it is still waiting, and a request for the next;
  // nullopt when there is none.
  std::optional<InterpreterProcess> take(const GhostscriptFunctions &library,
                                         const InterpreterSetting &setting) {
    std::optional<InterpreterProcess> found;
    {
      std::unique_lock lock(mutex_);
      if (!thread_) {
        library_ = &library;
        thread_ = true;
        try {
          std::thread([this] { keepOneReady(); }).detach();
        } catch (const std::system_error &) {
          // No thread to spare: every conversion forks its own interpreter.
          starterBegun_ = true;
        }
      }
      // Interpreters come from the starter once it is there, rather than forked from this process
      // meanwhile: a fork while another thread forks the starter can leave the child waiting for
      // a lock no thread of it will release (AddressSanitizer's allocator, for one).
      changed_.wait(lock, [this] { return starterBegun_; });
      found.swap(ready_);
      const bool sameSetting = readySetting_ == setting;
      wantedSetting_ = setting;
      changed_.notify_all();
      if (found && sameSetting && !hasEnded(found->process) &&
          std::filesystem::is_directory(found->folder.path))
        return found;
    }
    if (found)
      discardInterpreter(*found);
    return std::nullopt;
  }

  // An interpreter started now.
  bool start(const GhostscriptFunctions &library, const InterpreterSetting &setting,
             InterpreterProcess *interpreter, std::string *failure) {
    return startInterpreter(library, starter_, setting, interpreter, failure);
  }

private:
  void keepOneReady() {
    starter_.begin();
    std::unique_lock lock(mutex_);
    starterBegun_ = true;
    changed_.notify_all();
    for (;;) {
      changed_.wait(lock, [this] { return !ready_ && wantedSetting_; });
      const InterpreterSetting setting = *wantedSetting_;
      wantedSetting_.reset();
      // Started under the lock, so that a conversion that comes meanwhile waits for this process
      // rather than start one of its own.
      InterpreterProcess started;
      std::string ignored;
      if (startInterpreter(*library_, starter_, setting, &started, &ignored)) {
        ready_ = started;
        readySetting_ = setting;
      }
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool thread_ = false;
  bool starterBegun_ = false;
  const GhostscriptFunctions *library_ = nullptr;
  InterpreterStarter starter_;
  std::optional<InterpreterProcess> ready_;
  InterpreterSetting readySetting_;
  std::optional<InterpreterSetting> wantedSetting_;
};

// A program run as the starter (InterpreterStarter::begin) becomes it here, as this library loads,
// before its own main runs.
__attribute__((constructor)) void becomeStarterWhenAsked() {
  const char *setting = std::getenv(kStarterVariable);
  if (!setting || std::strcmp(setting, "1") != 0)
    return;
  unsetenv(kStarterVariable);
  const GhostscriptFunctions *library = ghostscript();
  if (!library)
    _exit(kInterpreterCannotStart);
  InterpreterStarter::serveStarts(*library, kCommandDescriptor);
}

} // namespace

bool takeInterpreter(const InterpreterSetting &setting, InterpreterProcess *interpreter,
                     std::string *failure) {
  const GhostscriptFunctions *library = ghostscript(failure);
  if (library == nullptr)
    return false;
  if (auto ready = ReadyInterpreter::shared().take(*library, setting)) {
    *interpreter = std::move(*ready);
    return true;
  }
  return ReadyInterpreter::shared().start(*library, setting, interpreter, failure);
}

bool runProgram(InterpreterProcess &interpreter, const ProgramLimits &limits) {
  const bool sent =
      send(interpreter.commands, &limits, sizeof limits, MSG_NOSIGNAL) == sizeof limits;
  close(interpreter.commands);
  interpreter.commands = -1;
  return sent;
}

void discardInterpreter(InterpreterProcess &interpreter) {
  if (interpreter.commands >= 0)
    close(interpreter.commands);
  interpreter.commands = -1;
  if (interpreter.process > 0) {
    kill(interpreter.process, SIGKILL);
    while (waitpid(interpreter.process, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  interpreter.process = -1;
  removeConversionFolder(interpreter.folder);
}

} // namespace tbx_cg
