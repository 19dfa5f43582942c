// The plug-in's worker thread and the calling thread's start-up, action and shut-down requests.
#include "mailplugin/core/PluginThread.h"

#include <dlfcn.h>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginVariables.h"

namespace {

// The running worker; and a worker that did not report ready in time, kept so that shut-down
// can still stop it.
PluginThread *_pluginThread = nullptr;
PluginThread *_unreadyPluginThread = nullptr;
// True once the Init action has been attempted on the current worker. A new start, a failed
// implied Init, a missing worker or a finished Shutdown action sets it back, so that the next
// request runs Init again.
bool _pluginThreadHasInitialized = false;

void logLine(uint32_t line, const std::string &message) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, line, message);
}

// Keeps the code of this plug-in loaded for the life of the process, so that the host never
// unloads it under a thread it started.
void pinPluginCode() {
  Dl_info information;
  // RTLD_NOLOAD finds the image that is already loaded and RTLD_NODELETE marks it as permanent.
  // The returned handle is dropped on purpose, as nothing will ever close it.
  if (dladdr(reinterpret_cast<void *>(&pinPluginCode), &information) != 0 &&
      information.dli_fname != nullptr)
    dlopen(information.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace

// Only stores the host's version data for threadMain; no thread runs until startThread is called.
PluginThread::PluginThread(int16_t tbAPIVersion, uint8_t tbProduct, const ucstring &tbVersionStr)
    : tbAPIVersion_(tbAPIVersion), tbProduct_(tbProduct), tbVersionStr_(tbVersionStr) {}

PluginThread::~PluginThread() = default;

void PluginThread::setThreadAction(PluginThreadAction action) {
  threadAction_ = action;
}
PluginThreadAction PluginThread::threadAction() const {
  return threadAction_;
}
ucstring &PluginThread::mutableActionError() {
  return actionError_;
}
const ucstring &PluginThread::actionError() const {
  return actionError_;
}
void PluginThread::setTbAPIVersion(int16_t version) {
  tbAPIVersion_ = version;
}
int16_t PluginThread::tbAPIVersion() const {
  return tbAPIVersion_;
}
void PluginThread::setTbProduct(uint8_t product) {
  tbProduct_ = product;
}
uint8_t PluginThread::tbProduct() const {
  return tbProduct_;
}
ucstring &PluginThread::mutableTbVersionStr() {
  return tbVersionStr_;
}
const ucstring &PluginThread::tbVersionStr() const {
  return tbVersionStr_;
}

void PluginThread::threadMain() {
  setHLXMultiThreaded(true);
  createDebugLock();
  logLine(__LINE__, "PluginThread::threadMain has started");
  hlxConfigInit();
  pluginConfigInit(tbAPIVersion(), tbProduct(), tbVersionStr());
  // Idle is the state startupPluginThread takes as success, so it is announced only after both
  // configurations are built. Announcing it sooner would let callers use a configuration that is
  // not there yet.
  setThreadStateAndWake(threadStateIdle);
  logLine(__LINE__, "Starting PluginThread main loop");

  for (;;) {
    // A failed wait ends the loop as a shut-down would, so that the configuration is still
    // torn down on this thread.
    const int32_t command = waitForThreadCommandChange();
    if (command == threadCommandShutdown || command < 0)
      break;
    const PluginThreadAction action = threadAction();
    if (action == threadActionInit || action == threadActionShutdown) {
      logLine(__LINE__, action == threadActionInit ? "Action: Init" : "Action: Shutdown");
      PluginVariablesHandle variables;
      // Both actions fetch the worker's own record, with no environment, waiting up to 10 seconds
      // for the configuration lock. The caller must therefore not hold that lock while it waits
      // for the action.
      ucstring error = pluginVariablesForSession(nullptr, &variables, true, 10000);
      if (!error.empty()) {
        mutableActionError() = "Couldn't get plugin variables: "_uc + error;
        logLine(__LINE__, ucstringToUTF8String(actionError()));
      } else if (action == threadActionInit) {
        // pluginVariablesReset looks for this mark to keep the worker's record until the other
        // records are gone.
        variables->isPluginThread = true;
      }
    }
    // The command is cleared before idle is announced. In the other order, a caller woken by idle
    // could post its next command and have it erased here.
    clearThreadCommand();
    setThreadStateAndWake(threadStateIdle);
  }

  logLine(__LINE__, "PluginThread main loop ended");
  pluginConfigShutdown();
  setHLXMultiThreaded(false);
  hlxConfigShutdown();
}

bool startupPluginThread(int16_t tbAPIVersion, uint8_t tbProduct, const ucstring &tbVersionStr) {
  if (_pluginThread != nullptr)
    return true;
  // A worker that never reported ready may still be running, so no second one is started beside it
  // until shutdownPluginThread has taken it out of its slot.
  if (_unreadyPluginThread != nullptr)
    return false;
  pinPluginCode();
  _pluginThreadHasInitialized = false;
  auto *worker = new (std::nothrow) PluginThread(tbAPIVersion, tbProduct, tbVersionStr);
  if (worker == nullptr) {
    logLine(__LINE__, "Could not allocate memory for Plugin Thread");
    return false;
  }
  const HLXThreadState result = worker->startThread();
  if (result == threadStateIdle) {
    _pluginThread = worker;
    return true;
  }
  logLine(__LINE__, "Could not start Plugin Thread; Error Code: " + std::to_string(result));
  // Only a start that failed outright lets the object be deleted. After any other result a thread
  // may still be using it, so it is kept for shut-down.
  if (result == threadStateFailed)
    delete worker;
  else
    _unreadyPluginThread = worker;
  return false;
}

ucstring runPluginThread(PluginThreadAction action) {
  std::unique_ptr<FunctionDebug> trace;
  if (debugMode() != debugModeOff)
    trace = std::make_unique<FunctionDebug>(__FILE__, __LINE__, "runPluginThread");
  // Runs Init ahead of the first other action. The flag is set before the nested call so that the
  // call skips this block and does not recurse again. A first request of Shutdown thus sets the
  // flag, runs Init, runs Shutdown, and clears the flag at the end.
  if (!_pluginThreadHasInitialized) {
    _pluginThreadHasInitialized = true;
    if (action != threadActionInit) {
      ucstring error = runPluginThread(threadActionInit);
      if (!error.empty()) {
        _pluginThreadHasInitialized = false;
        return error;
      }
    }
  }
  if (_pluginThread == nullptr) {
    _pluginThreadHasInitialized = false;
    return "Plugin Thread is NULL."_uc;
  }
  // The action and the emptied error text must be in place before runThread, because the worker
  // reads the one and may write the other as soon as it sees the command.
  _pluginThread->setThreadAction(action);
  _pluginThread->mutableActionError().clear();
  _pluginThread->runThread();
  HLXThreadState result;
  // Waits in slices of 150 ms and turns the caller's run loop between them, so that work queued on
  // this thread still gets done. An action of about 400 ms times out twice and is seen as finished
  // in the third wait.
  while ((result = _pluginThread->waitForThreadStateChange(150)) == threadStateTimedOut)
    runCurrentRunLoopOnce();
  if (result != threadStateIdle) {
    if (trace)
      trace->output(__LINE__, "thread wait returned an error; aborting thread wait loop");
    return "Plug-in thread wait loop aborted."_uc;
  }
  if (action == threadActionShutdown)
    _pluginThreadHasInitialized = false;
  // Read only after the worker went idle, by which time it has finished writing the text.
  return _pluginThread->actionError();
}

bool pluginThreadIsReady() {
  return _pluginThread != nullptr;
}

bool shutdownPluginThread(int32_t waitMilliseconds) {
  bool ended = true;
  // At most one of the two slots is filled, since startupPluginThread starts nothing while either
  // holds a worker; going through both covers a ready and an unready one alike.
  for (PluginThread **slot : {&_pluginThread, &_unreadyPluginThread}) {
    PluginThread *worker = *slot;
    if (worker == nullptr)
      continue;
    logLine(__LINE__, "Shutting Down Plugin Thread");
    *slot = nullptr;
    // The object is deleted only once its thread has ended. A worker that outlasts the wait is
    // left undeleted, because its thread still runs on it, and the false answer tells the caller
    // to keep the shared state.
    if (worker->shutdownThread(waitMilliseconds))
      delete worker;
    else
      ended = false;
  }
  return ended;
}
