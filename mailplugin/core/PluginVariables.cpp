// Finding, freeing and deleting the per-session state records.
#include "mailplugin/core/PluginVariables.h"

#include <unistd.h>

#include <algorithm>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginThread.h"

namespace {

ucstring literal(const char *text) {
  return ucstringFromUTF8CStr(text, false);
}

void logLine(uint32_t line, const std::string &message) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, line, message);
}

// Marks the calling thread as ended when it exits.
struct ThreadLifeMarker {
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  ~ThreadLifeMarker() { alive->store(false); }
};
thread_local ThreadLifeMarker threadLifeMarker;

// The session list held by the configuration variable; the lock must be held.
ucstring sessionList(PluginVariablesList **list, const char *suffix) {
  HLXVariableList::iterator position;
  ucstring error = getMutablePluginConfigVar(literal("PluginVarsCache"), &position);
  if (!error.empty())
    return literal("Could not get PluginVarsCache Config Var") + literal(suffix) + literal(": ") +
           error;
  *list = reinterpret_cast<PluginVariablesList *>(static_cast<intptr_t>(position->integerValue()));
  if (*list == nullptr)
    return literal("PluginVarsCache Config Var is NULL") + literal(suffix) + literal(".");
  return ucstring();
}

} // namespace

PluginVariables::~PluginVariables() {
  clear();
}

void PluginVariables::clear() {
  for (const ucstring &path : tempFiles)
    unlink(ucstringToUTF8String(path).c_str());
  tempFiles.clear();
}

ucstring pluginVariablesForSession(const tbx::ExprEnv *environment, PluginVariables **variables,
                                   bool reclaimEndedThreads, int32_t lockTimeoutMilliseconds) {
  if (variables == nullptr)
    return literal("Output is NULL.");
  *variables = nullptr;
  ucstring error = lockPluginConfigLock(lockTimeoutMilliseconds);
  if (!error.empty())
    return literal("Could not get Plugin Config Lock: ") + error;

  PluginVariablesList *list = nullptr;
  error = sessionList(&list, "");
  if (!error.empty()) {
    unlockPluginConfigLock();
    return error;
  }

  const bool bySession = envIsTb_15_0_Plus();
  const uint64_t key = bySession ? sessionIDOfEnvironment(environment) : 0;
  const pthread_t self = pthread_self();
  PluginVariables *found = nullptr;
  PluginVariables *freeRecord = nullptr;
  for (PluginVariables *record : *list) {
    if (record == nullptr)
      continue;
    if (bySession) {
      if (record->sessionID == key) {
        found = record;
        break;
      }
      if (record->sessionID == 0 && freeRecord == nullptr)
        freeRecord = record;
    } else {
      // The life marker, not the handle, names the thread: an ended thread's handle may be
      // given to the next thread.
      if (record->hasThread && pthread_equal(record->thread, self) &&
          record->threadAlive == threadLifeMarker.alive) {
        found = record;
        break;
      }
      if (record->hasThread && reclaimEndedThreads && record->threadAlive &&
          !record->threadAlive->load()) {
        record->clear();
        record->resetSessionState();
        record->hasThread = false;
        record->threadAlive.reset();
      }
      if (!record->hasThread && freeRecord == nullptr)
        freeRecord = record;
    }
  }

  if (found == nullptr) {
    found = freeRecord;
    if (found != nullptr) {
      found->clear();
      found->resetSessionState();
    } else {
      found = new (std::nothrow) PluginVariables();
      if (found == nullptr) {
        unlockPluginConfigLock();
        return literal("Couldn't allocate a Plug-in Variables instance for this session/thread.");
      }
      list->push_back(found);
    }
    if (bySession) {
      found->sessionID = key;
    } else {
      found->thread = self;
      found->hasThread = true;
      found->threadAlive = threadLifeMarker.alive;
    }
  }
  unlockPluginConfigLock();
  *variables = found;
  return ucstring();
}

void pluginVariablesCleanup(uint64_t sessionID) {
  logLine(__LINE__, "Looking for session: " + std::to_string(sessionID));
  ucstring error = lockPluginConfigLock(10000);
  if (!error.empty()) {
    logLine(__LINE__, "Could not get Plugin Config Lock: " + ucstringToUTF8String(error));
    return;
  }
  PluginVariablesList *list = nullptr;
  error = sessionList(&list, "");
  if (!error.empty()) {
    logLine(__LINE__, ucstringToUTF8String(error));
    unlockPluginConfigLock();
    return;
  }
  list->remove(nullptr);
  for (PluginVariables *record : *list) {
    if (record->sessionID != 0 && record->sessionID == sessionID) {
      logLine(__LINE__, "Found session; cleaning it up.");
      record->clear();
      record->resetSessionState();
      record->sessionID = 0;
      break;
    }
  }
  unlockPluginConfigLock();
}

void pluginVariablesReset() {
  ucstring error = lockPluginConfigLock(10000);
  if (!error.empty()) {
    logLine(__LINE__, "Could not get Plugin Config Lock: " + ucstringToUTF8String(error));
    return;
  }
  PluginVariablesList *list = nullptr;
  error = sessionList(&list, "");
  if (!error.empty()) {
    logLine(__LINE__, ucstringToUTF8String(error));
    unlockPluginConfigLock();
    return;
  }
  PluginVariables *workerRecord = nullptr;
  for (auto it = list->begin(); it != list->end();) {
    PluginVariables *record = *it;
    if (record == nullptr) {
      it = list->erase(it);
      continue;
    }
    if (record->sessionID != 0)
      logLine(__LINE__,
              "Examining Session: " +
                  std::to_string(record->sessionID == kWorkerSessionID ? 0 : record->sessionID));
    else
      logLine(__LINE__, "Examining Thread: " +
                            std::to_string(static_cast<unsigned long long>(record->thread)));
    if (record->isPluginThread) {
      logLine(__LINE__, "This is the main plugin worker thread, shut it down later...");
      workerRecord = record;
      ++it;
      continue;
    }
    logLine(__LINE__, "Shutting down this session/thread");
    delete record;
    it = list->erase(it);
  }

  if (workerRecord != nullptr) {
    unlockPluginConfigLock();
    logLine(__LINE__, "Shutting down plugin thread");
    runPluginThread(threadActionShutdown);
    delete workerRecord;
    error = lockPluginConfigLock(10000);
    if (!error.empty()) {
      logLine(__LINE__, "Could not get Plugin Config Lock(2): " + ucstringToUTF8String(error));
      return;
    }
    error = sessionList(&list, "(2)");
    if (!error.empty()) {
      logLine(__LINE__, ucstringToUTF8String(error));
      unlockPluginConfigLock();
      return;
    }
  }
  list->clear();
  unlockPluginConfigLock();
}
