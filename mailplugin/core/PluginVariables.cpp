// Finding, freeing and deleting the per-session state records.
#include "mailplugin/core/PluginVariables.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginThread.h"

namespace {

void logLine(uint32_t line, const std::string &message) {
  if (debugMode() != debugModeOff)
    debugOutput(__FILE__, line, message);
}

// Marks the calling thread as ended when it exits.
struct ThreadLifeMarker {
  // Shared so that a record can hold the flag beyond the thread's life: the destructor sets it to
  // false at thread exit, and the record's copy can still be read afterwards.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  ~ThreadLifeMarker() { alive->store(false); }
};
thread_local ThreadLifeMarker threadLifeMarker;

// The session list held by the configuration variable; the lock must be held.
ucstring sessionList(PluginVariablesList **list, const char *suffix) {
  // The configuration variable carries the list's address as an integer. The suffix goes into the
  // error texts to tell a second lookup from the first.
  HLXVariableList::iterator position;
  ucstring error = getMutablePluginConfigVar("PluginVarsCache"_uc, &position);
  if (!error.empty())
    return "Could not get PluginVarsCache Config Var"_uc + ucstringFromUTF8CStr(suffix) + ": "_uc +
           error;
  *list = reinterpret_cast<PluginVariablesList *>(static_cast<intptr_t>(position->integerValue()));
  if (*list == nullptr)
    return "PluginVarsCache Config Var is NULL"_uc + ucstringFromUTF8CStr(suffix) + "."_uc;
  return ucstring();
}

} // namespace

PluginVariables::~PluginVariables() {
  clear();
}

// Deletes the session's temporary files. The result of unlink is ignored, so a file that is
// already gone does not stop the others from being removed.
void PluginVariables::clear() {
  for (const ucstring &path : tempFiles)
    unlink(ucstringToUTF8String(path).c_str());
  tempFiles.clear();
}

// Finds the caller's record, or takes a free one, or adds a new one, all under the configuration
// lock. The caller gets a shared handle, so the record outlives its removal from the list for as
// long as the call holds it.
ucstring pluginVariablesForSession(const tbx::ExprEnv *environment,
                                   PluginVariablesHandle *variables, bool reclaimEndedThreads,
                                   int32_t lockTimeoutMilliseconds) {
  if (variables == nullptr)
    return "Output is NULL."_uc;
  // Emptied first, so that every error return below leaves the caller with a null handle.
  variables->reset();
  PluginConfigLockGuard lock(lockTimeoutMilliseconds);
  if (!lock.held())
    return "Could not get Plugin Config Lock: "_uc + lock.error();

  PluginVariablesList *list = nullptr;
  if (ucstring error = sessionList(&list, ""); !error.empty())
    return error;

  // Decides what identifies a record: the session id on hosts that pass this test, otherwise the
  // calling thread.
  const bool bySession = envIsTb_15_0_Plus();
  const uint64_t key = bySession ? sessionIDOfEnvironment(environment) : 0;
  const pthread_t self = pthread_self();
  PluginVariablesHandle found;
  PluginVariablesHandle freeRecord;
  for (const PluginVariablesHandle &record : *list) {
    if (record == nullptr)
      continue;
    if (bySession) {
      if (record->sessionID == key) {
        found = record;
        break;
      }
      // An id of 0 marks a free record. The first one is only remembered, because the wanted id
      // may still follow. With ids 7, 0, 9 a search for 9 passes the free record and finds the
      // third, while a search for 5 takes the second and gives it id 5.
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
      // Reclaiming happens only on request and only for threads whose marker says they have ended.
      // A record released here can be picked as the free one just below, in the same pass.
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
      // Emptied again even if it was cleaned when released, because a call that still held its
      // handle may have written to it since.
      found->clear();
      found->resetSessionState();
    } else {
      // Covers both the record and its list node; if either allocation fails, the output stays
      // null and an error text is returned.
      try {
        found = std::make_shared<PluginVariables>();
        list->push_back(found);
      } catch (const std::bad_alloc &) {
        return "Couldn't allocate a Plug-in Variables instance for this session/thread."_uc;
      }
    }
    if (bySession) {
      found->sessionID = key;
    } else {
      found->thread = self;
      found->hasThread = true;
      found->threadAlive = threadLifeMarker.alive;
    }
  }
  *variables = std::move(found);
  return ucstring();
}

// Empties the record of an ended session but leaves it in the list with id 0, where
// pluginVariablesForSession can reuse it. Failures are only logged, as there is no caller to
// answer.
void pluginVariablesCleanup(uint64_t sessionID) {
  logLine(__LINE__, "Looking for session: " + std::to_string(sessionID));
  PluginConfigLockGuard lock(10000);
  if (!lock.held()) {
    logLine(__LINE__, "Could not get Plugin Config Lock: " + ucstringToUTF8String(lock.error()));
    return;
  }
  PluginVariablesList *list = nullptr;
  if (ucstring error = sessionList(&list, ""); !error.empty()) {
    logLine(__LINE__, ucstringToUTF8String(error));
    return;
  }
  // Null entries are removed first because the loop below uses each record without a check.
  list->remove(nullptr);
  for (const PluginVariablesHandle &record : *list) {
    // The test against 0 keeps a request for session 0 from matching the free records.
    if (record->sessionID != 0 && record->sessionID == sessionID) {
      logLine(__LINE__, "Found session; cleaning it up.");
      record->clear();
      record->resetSessionState();
      record->sessionID = 0;
      break;
    }
  }
}

// Empties the list in two stages: first every record but the worker's, then, after the worker has
// run its Shutdown action, the rest.
void pluginVariablesReset() {
  // Held in an optional so that the lock can be released and taken again halfway through.
  std::optional<PluginConfigLockGuard> lock(std::in_place, 10000);
  if (!lock->held()) {
    logLine(__LINE__, "Could not get Plugin Config Lock: " + ucstringToUTF8String(lock->error()));
    return;
  }
  PluginVariablesList *list = nullptr;
  if (ucstring error = sessionList(&list, ""); !error.empty()) {
    logLine(__LINE__, ucstringToUTF8String(error));
    return;
  }
  PluginVariablesHandle workerRecord;
  for (auto it = list->begin(); it != list->end();) {
    const PluginVariablesHandle &record = *it;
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
      // This copy keeps the worker's record alive while the lock is released, even if the list
      // changes in the meantime.
      workerRecord = record;
      ++it;
      continue;
    }
    logLine(__LINE__, "Shutting down this session/thread");
    // A call still holding the record keeps it until the call ends.
    it = list->erase(it);
  }

  if (workerRecord != nullptr) {
    // The worker takes this same lock when it fetches its record. If it were held here, the worker
    // would wait out its 10 seconds and fail while this thread waited for it.
    lock.reset();
    logLine(__LINE__, "Shutting down plugin thread");
    runPluginThread(threadActionShutdown);
    workerRecord.reset();
    lock.emplace(10000);
    if (!lock->held()) {
      logLine(__LINE__,
              "Could not get Plugin Config Lock(2): " + ucstringToUTF8String(lock->error()));
      return;
    }
    // Looked up afresh, since the configuration may have changed while the lock was free; the old
    // pointer is not relied on.
    if (ucstring error = sessionList(&list, "(2)"); !error.empty()) {
      logLine(__LINE__, ucstringToUTF8String(error));
      return;
    }
  }
  // Drops the worker's record and any record added while the lock was free.
  list->clear();
}
