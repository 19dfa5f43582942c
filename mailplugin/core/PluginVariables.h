// The state record of one Tabrix session (or, on older hosts, of one calling thread) and the list
// that holds all of them.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>

#include "mailplugin/core/PluginSessionState.h"
#include "mailplugin/text/ucstring.h"

namespace tbx {
class ExprEnv;
}

// The session id of the worker thread's record, which has no calculation environment.
constexpr uint64_t kWorkerSessionID = 4294967295u;

struct PluginVariables : PluginSessionState {
  uint64_t sessionID = 0; // 0 marks a free record
  pthread_t thread{};
  bool hasThread = false; // false marks a free record on older hosts
  // Cleared when the owning thread ends; a record is never matched by asking the system about
  // a thread handle that may already belong to another thread.
  std::shared_ptr<std::atomic<bool>> threadAlive;
  bool isPluginThread = false;
  // Full paths of temporary files written for the session, deleted by clear().
  ucstringlist tempFiles;

  PluginVariables() = default;
  PluginVariables(const PluginVariables &) = delete;
  PluginVariables &operator=(const PluginVariables &) = delete;
  ~PluginVariables();

  // Deletes the temporary files and forgets them; nothing else changes.
  void clear();
};

// A record shared by the session list and the calls using it: a record removed from the list
// (pluginVariablesReset) lives on until the last call holding it ends.
using PluginVariablesHandle = std::shared_ptr<PluginVariables>;
using PluginVariablesList = std::list<PluginVariablesHandle>;

// Finds or makes the caller's record under the configuration lock; answers an error text. The
// handle keeps the record alive for as long as the caller holds it.
ucstring pluginVariablesForSession(const tbx::ExprEnv *environment,
                                   PluginVariablesHandle *variables, bool reclaimEndedThreads,
                                   int32_t lockTimeoutMilliseconds);
// Frees the session's record for reuse.
void pluginVariablesCleanup(uint64_t sessionID);
// Deletes every record, the worker thread's last.
void pluginVariablesReset();

// The session id the environment belongs to, or kWorkerSessionID without one.
uint64_t sessionIDOfEnvironment(const tbx::ExprEnv *environment);
