// The debug log: per-thread records, the line writer, the header block and the scope tracer.
#include "mailplugin/core/Debug.h"

#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <list>
#include <mutex>
#include <string_view>
#include <sys/time.h>

#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginEnvironment.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/core/PrivateFolder.h"
#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// One record per thread that has logged.
struct DebugVariables {
  pthread_t thread{};
  bool inUse = false;
  bool busy = false;
  std::string logFileName;
  int8_t indentationLevel = 0;
};

// Read by every logging thread while the calling thread may switch them.
std::atomic<DebugModeType> _debugMode{debugModeOff};
std::atomic<bool> _extraDebugInfo{false};
std::atomic<bool> _useSystemLog{false};
// Replaced by setDebugMode while logging threads name their folder and sender after it.
std::mutex _appNameGuard;
ucstring _appName;

// Any logging thread may replace the remembered folder; this guards the text itself.
std::mutex _debugLogFolderGuard;
std::string _debugLogFolderName;

pthread_mutex_t _debugLock;
std::atomic<bool> _debugLockCreated{false};
std::list<DebugVariables> _debugVarsCache;

const char *const kDebugUnitSource = "HLX_Debug";
const size_t kMaximumIndentation = 50;

void releaseRecordOfThread(pthread_t thread);

// The debug lock for a scope; it is needed, and taken, only while the plug-in runs threads.
class DebugLockScope {
public:
  DebugLockScope() : needed_(hlxMultiThreaded()), held_(needed_ && lockDebugLock()) {}
  DebugLockScope(const DebugLockScope &) = delete;
  DebugLockScope &operator=(const DebugLockScope &) = delete;
  ~DebugLockScope() {
    if (held_)
      unlockDebugLock();
  }
  // False when the lock was needed and could not be had.
  bool safe() const { return !needed_ || held_; }

private:
  const bool needed_;
  const bool held_;
};

// Frees the calling thread's record when the thread ends, so that a record is never matched to
// a thread handle that the system may have handed to a new thread.
struct ThreadExitHook {
  bool armed = false;
  ~ThreadExitHook() {
    if (armed)
      releaseRecordOfThread(pthread_self());
  }
};
thread_local ThreadExitHook threadExitHook;

void releaseRecordOfThread(pthread_t thread) {
  const DebugLockScope lock;
  if (!lock.safe())
    return;
  for (DebugVariables &record : _debugVarsCache) {
    if (record.inUse && pthread_equal(record.thread, thread)) {
      record = DebugVariables();
      break;
    }
  }
}

// The caller holds the debug lock.
bool findOrAddRecordOfThisThread(DebugVariables *&found) {
  const pthread_t self = pthread_self();
  DebugVariables *candidate = nullptr;
  for (DebugVariables &record : _debugVarsCache) {
    if (record.inUse && pthread_equal(record.thread, self)) {
      found = &record;
      break;
    }
    if (!record.inUse && candidate == nullptr)
      candidate = &record;
  }
  if (found == nullptr) {
    try {
      if (candidate == nullptr) {
        _debugVarsCache.emplace_back();
        candidate = &_debugVarsCache.back();
      }
      candidate->thread = self;
      candidate->inUse = true;
      found = candidate;
      threadExitHook.armed = true;
    } catch (const std::bad_alloc &) {
      return false;
    }
  }
  return true;
}

bool debugVariablesForThread(DebugVariables **output) {
  if (output == nullptr)
    return false;
  DebugVariables *found = nullptr;
  bool answer = true;
  {
    const DebugLockScope lock;
    if (!lock.safe())
      return false;
    answer = findOrAddRecordOfThisThread(found);
  }
  *output = found;
  return answer && found != nullptr;
}

std::string baseName(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string cleanedMessage(const std::string &message) {
  std::string cleaned;
  cleaned.reserve(message.size());
  for (char byte : message) {
    switch (byte) {
    case '\t':
      cleaned += '`';
      break;
    case '\n':
      cleaned += ' ';
      break;
    case '\r':
      cleaned += '~';
      break;
    case '\0':
      cleaned += '.';
      break;
    default:
      cleaned += byte;
      break;
    }
  }
  return cleaned;
}

constexpr std::string_view kIndentMarker = "<<INDENT>>";

std::string replacedMarkers(const std::string &text, const std::string &replacement) {
  std::string result;
  size_t start = 0;
  size_t found;
  while ((found = text.find(kIndentMarker, start)) != std::string::npos) {
    result.append(text, start, found - start);
    result += replacement;
    start = found + kIndentMarker.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

ucstring appName() {
  std::lock_guard<std::mutex> guard(_appNameGuard);
  return _appName;
}

// The application name reduced to one byte per unit, as the system log's sender.
std::string senderName() {
  std::string sender;
  for (unichar unit : appName())
    sender += static_cast<char>(unit & 0xFF);
  return sender;
}

void mirrorToSystemLog(const std::string &fileColumn, uint32_t lineNumber,
                       const std::string &message) {
  const std::string text = replacedMarkers(
      fileColumn + ": " + std::to_string(lineNumber) + ": " + message, std::string());
  // The system log keeps the sender's address until the connection is closed, and the connection
  // is process-wide: one thread at a time.
  static std::mutex systemLogGuard;
  static std::string sender;
  std::lock_guard<std::mutex> guard(systemLogGuard);
  sender = senderName();
  openlog(sender.c_str(), LOG_PERROR, LOG_USER);
  syslog(LOG_NOTICE, "%s", text.c_str());
  closelog();
}

bool isDirectory(const std::string &path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder itself when it exists or can be made inside an existing parent.
bool existingOrMadeFolder(const std::string &path) {
  if (isDirectory(path))
    return true;
  return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isDirectory(path));
}

// The log folder chosen for one line, open while the line is written: files are made relative to
// the checked folder, never through its path again.
class LogFolder {
public:
  LogFolder() = default;
  LogFolder(const LogFolder &) = delete;
  LogFolder &operator=(const LogFolder &) = delete;
  ~LogFolder() {
    if (descriptor_ >= 0)
      close(descriptor_);
  }

  // Takes the folder when it is a private folder of ours (made when missing) that takes files: a
  // folder planted by someone else, or a link, would hand them our lines, and one that exists but
  // takes no files would swallow every line.
  bool open(const std::string &path) {
    const int descriptor = openPrivateFolder(path);
    if (descriptor < 0)
      return false;
    if (faccessat(descriptor, ".", W_OK | X_OK, AT_EACCESS) != 0) {
      close(descriptor);
      return false;
    }
    if (descriptor_ >= 0)
      close(descriptor_);
    descriptor_ = descriptor;
    path_ = path;
    return true;
  }
  int descriptor() const { return descriptor_; }
  const std::string &path() const { return path_; }

private:
  int descriptor_ = -1;
  std::string path_;
};

// Every missing folder along the path is made; the last one must be a private folder of ours.
bool openFolderTree(const std::string &path, LogFolder &folder) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (!existingOrMadeFolder(path.substr(0, slash)))
      return false;
  }
  return folder.open(path);
}

// A folder named by the environment, or empty: a relative path would depend on the current folder
// and counts as unset.
std::string environmentFolder(const char *variable) {
  const char *value = getenv(variable);
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string homeFolder() {
  return environmentFolder("HOME");
}

// The user's Preferences folder: "Preferences" inside the XDG configuration folder.
std::string preferencesFolder() {
  std::string folder = environmentFolder("XDG_CONFIG_HOME");
  if (folder.empty() && !homeFolder().empty())
    folder = homeFolder() + "/.config";
  return folder.empty() ? folder : folder + "/Preferences";
}

std::string temporaryFolder() {
  std::string folder = environmentFolder("TMPDIR");
  if (folder.empty())
    folder = "/tmp";
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  return folder;
}

// Opens the first folder of the candidates that is (or can be made) a private folder of ours;
// false when none can.
bool chooseLogFolder(LogFolder &folder) {
  std::lock_guard<std::mutex> guard(_debugLogFolderGuard);
  if (!_debugLogFolderName.empty()) {
    if (isDirectory(_debugLogFolderName) && folder.open(_debugLogFolderName))
      return true;
    _debugLogFolderName.clear();
  }
  const std::string name = ucstringToUTF8String(appName());
  const std::string leaf = name + " Debug Logs";
  std::list<std::string> candidates;
  if (!homeFolder().empty())
    candidates.push_back(homeFolder() + "/Desktop/" + leaf);
  const std::string pluginFolder = pluginContainingFolder();
  if (!pluginFolder.empty())
    candidates.push_back(pluginFolder + "/" + leaf);
  candidates.push_back("/" + leaf);
  for (const std::string &candidate : candidates) {
    if (folder.open(candidate)) {
      _debugLogFolderName = candidate;
      return true;
    }
  }
  const std::string preferences = preferencesFolder();
  if (!preferences.empty()) {
    const std::string candidate = preferences + "/HLX/" + name + "/6.0/" + leaf;
    if (openFolderTree(candidate, folder)) {
      _debugLogFolderName = candidate;
      return true;
    }
  }
  const std::string candidate = temporaryFolder() + "/" + leaf;
  if (folder.open(candidate)) {
    _debugLogFolderName = candidate;
    return true;
  }
  return false;
}

std::string threadHandleText(pthread_t thread) {
  return std::to_string(static_cast<unsigned long long>(thread));
}

std::string newLogFileName(pthread_t thread) {
  const HLXDateTimeComponents now = HLXDateTime().decodeDateTime();
  char stamp[40];
  snprintf(stamp, sizeof stamp, "%04u_%02u_%02u-%02u_%02u_%02u", unsigned(now.year),
           unsigned(now.month), unsigned(now.day), unsigned(now.hour), unsigned(now.minute),
           unsigned(now.second));
  return std::string(stamp) + "-" + threadHandleText(thread) + ".txt";
}

bool writeAll(int descriptor, const std::string &bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    written += static_cast<size_t>(count);
  }
  return true;
}

// Appends the line to the thread's file in the folder, starting a new file with its header when
// needed.
void writeLineToFile(DebugVariables &record, const LogFolder &folder, const std::string &line) {
  const int at = folder.descriptor();
  if (!record.logFileName.empty() &&
      faccessat(at, record.logFileName.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0)
    record.logFileName.clear();
  if (record.logFileName.empty())
    record.logFileName = newLogFileName(record.thread);
  const char *name = record.logFileName.c_str();

  int descriptor = openat(at, name, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  std::string bytes;
  if (descriptor < 0) {
    descriptor =
        openat(at, name, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
      return;
    bytes = "ThreadID\t";
    if (envIsTb_15_0_Plus())
      bytes += "TbSessionID\t";
    bytes += "Timestamp\tFile\tLineNumber\tMessage\r";
  }
  bytes += line;
  bytes += '\r';
  writeAll(descriptor, bytes);
  close(descriptor);
}

std::string timeStampText(const HLXDateTime &moment) {
  return moment.dateTimeString(_extraDebugInfo, dateTimeStringFormatMDY);
}

} // namespace

DebugModeType debugMode() {
  return _debugMode;
}

bool extraDebugInfo() {
  return _extraDebugInfo;
}

void setExtraDebugInfo(bool extra) {
  _extraDebugInfo = extra;
  debugOutput(kDebugUnitSource, 0,
              extra ? "Extra Debug Info enabled." : "Extra Debug Info disabled.");
}

bool useSystemLog() {
  return _useSystemLog;
}

void setUseSystemLog(bool use) {
  _useSystemLog = use;
  debugOutput(kDebugUnitSource, 0,
              use ? "Now also logging to the System Log." : "No longer logging to the System Log.");
}

ucstring debugLogFolderName() {
  std::lock_guard<std::mutex> guard(_debugLogFolderGuard);
  return ucstringFromUTF8String(_debugLogFolderName, false);
}

void setDebugMode(DebugModeType mode, const ucstring &appName, const ucstring &pluginVersion,
                  const ucstring &frameworkVersion) {
  _debugMode = mode;
  {
    std::lock_guard<std::mutex> guard(_appNameGuard);
    _appName = appName;
  }
  if (mode == debugModeOff)
    return;
  debugOutput(kDebugUnitSource, 0, appName + ucstringFromUTF8CStr(" v.") + pluginVersion);
  debugOutput(kDebugUnitSource, 0, ucstringFromUTF8CStr("HLX Core v.") + frameworkVersion);
  debugOutput(kDebugUnitSource, 0,
              "File DateTime Stamp: " +
                  HLXDateTime().dateTimeString(false, dateTimeStringFormatMDY));
  debugOutput(kDebugUnitSource, 0, macOSVersion(nullptr, nullptr, nullptr));
  debugOutput(kDebugUnitSource, 0, "Tabrix API Version: " + std::to_string(constTbAPIVersion()));
  debugOutput(kDebugUnitSource, 0, "Tabrix Product: " + std::to_string(constTbProduct()));
  debugOutput(kDebugUnitSource, 0,
              ucstringFromUTF8CStr("Tabrix Version Str: ") + constTbVersionStr());
  debugOutput(kDebugUnitSource, 0, "Architecture: 64-bit");
}

void debugOutput(const std::string &sourceFile, uint32_t lineNumber, const std::string &message,
                 int8_t indentationChange) {
  const HLXDateTime now;
  if (_debugMode == debugModeOff)
    return;
  DebugVariables *record = nullptr;
  if (!debugVariablesForThread(&record) || record->busy)
    return;
  record->busy = true;
  try {
    const std::string fileColumn = baseName(sourceFile);
    const std::string text = cleanedMessage(message);
    if (_useSystemLog)
      mirrorToSystemLog(fileColumn, lineNumber, text);

    if (indentationChange > 0 && record->indentationLevel < INT8_MAX)
      ++record->indentationLevel;
    else if (indentationChange < 0 && record->indentationLevel > 0)
      --record->indentationLevel;
    std::string indentation;
    if (record->indentationLevel > 0)
      indentation.assign(std::min<size_t>(size_t(record->indentationLevel), kMaximumIndentation),
                         ' ');

    std::string line = threadHandleText(record->thread) + "\t";
    if (envIsTb_15_0_Plus())
      line += debugSessionColumn() + "\t";
    line += timeStampText(now) + "\t" + fileColumn + "\t" + std::to_string(lineNumber) + "\t" +
            replacedMarkers(text, indentation);

    LogFolder folder;
    if (chooseLogFolder(folder))
      writeLineToFile(*record, folder, line);
  } catch (...) {
    // Logging never throws to its caller; the line is dropped.
  }
  record->busy = false;
}

void debugOutput(const std::string &sourceFile, uint32_t lineNumber, const ucstring &message,
                 int8_t indentationChange) {
  if (_debugMode == debugModeOff)
    return;
  debugOutput(sourceFile, lineNumber, ucstringToUTF8String(message), indentationChange);
}

void createDebugLock() {
  if (_debugLockCreated)
    return;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const bool created = pthread_mutex_init(&_debugLock, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  _debugLockCreated = created;
}

void destroyDebugLock() {
  if (!_debugLockCreated)
    return;
  _debugLockCreated = false;
  pthread_mutex_destroy(&_debugLock);
}

bool lockDebugLock() {
  if (!_debugLockCreated)
    return false;
  const struct timespec deadline = hlxLockDeadline(100);
  const int result = hlxPthreadMutexTimedLock(&_debugLock, &deadline);
  if (result == timedLockAcquired)
    return true;
  if (result != timedLockTimedOut)
    _debugLockCreated = false;
  return false;
}

void unlockDebugLock() {
  if (_debugLockCreated)
    pthread_mutex_unlock(&_debugLock);
}

void cleanupDebugVarsCache() {
  const DebugLockScope lock;
  _debugVarsCache.clear();
}

void logCallStack() {
  void *addresses[128];
  const int count = backtrace(addresses, 128);
  char **symbols = backtrace_symbols(addresses, count);
  if (symbols == nullptr)
    return;
  for (int index = 0; index < count; ++index)
    debugOutput("callstack", 0, std::string(symbols[index]));
  free(symbols);
}

FunctionDebug::FunctionDebug(const std::string &sourceFile, uint32_t lineNumber,
                             const std::string &functionName)
    : fileName_(sourceFile), functionName_(functionName) {
  debugOutput(fileName(), lineNumber, FunctionDebug::functionName() + ":<<INDENT>>==>>", 1);
}

std::string &FunctionDebug::mutableFileName() {
  return fileName_;
}
const std::string &FunctionDebug::fileName() const {
  return fileName_;
}
std::string &FunctionDebug::mutableFunctionName() {
  return functionName_;
}
const std::string &FunctionDebug::functionName() const {
  return functionName_;
}

FunctionDebug::~FunctionDebug() {
  debugOutput(fileName(), 0, functionName() + ": <<INDENT>><<==", -1);
}

void FunctionDebug::output(uint32_t lineNumber, const std::string &message) {
  std::string text = message;
  for (char &byte : text) {
    if (byte == '\0')
      byte = '.';
  }
  debugOutput(fileName(), lineNumber, functionName() + ": <<INDENT>>" + text, 0);
}

void FunctionDebug::output(uint32_t lineNumber, const ucstring &message) {
  ucstring text = message;
  for (unichar &unit : text) {
    if (unit == 0)
      unit = u'.';
  }
  output(lineNumber, ucstringToUTF8String(text));
}

std::unique_ptr<FunctionDebug> openDebugScope(const char *sourceFile, uint32_t lineNumber,
                                              const char *functionName) {
  if (debugMode() == debugModeOff)
    return nullptr;
  try {
    return std::make_unique<FunctionDebug>(sourceFile, lineNumber, functionName);
  } catch (...) {
    return nullptr;
  }
}

void traceInScope(FunctionDebug *scope, uint32_t lineNumber, const ucstring &message) {
  if (scope != nullptr)
    scope->output(lineNumber, message);
}
