// The debug log: one tab-separated trace file per thread, optionally mirrored to the system log.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "mailplugin/text/ucstring.h"

enum DebugModeType : int32_t {
  debugModeOff = 0,
  debugModeOn = 1,
};

DebugModeType debugMode();
// Sets the mode and the application name; a non-zero mode writes the header block.
void setDebugMode(DebugModeType mode, const ucstring &appName, const ucstring &pluginVersion,
                  const ucstring &frameworkVersion);
bool extraDebugInfo();
void setExtraDebugInfo(bool extra);
bool useSystemLog();
void setUseSystemLog(bool use);
// The full path of the folder the last line went to; empty until a line has been written.
ucstring debugLogFolderName();

// Writes one line; an indentation change above 0 deepens this thread's level, below 0 lessens it.
// Never fails to its caller: a line that cannot be written is dropped.
void debugOutput(const std::string &sourceFile, uint32_t lineNumber, const std::string &message,
                 int8_t indentationChange = 0);
void debugOutput(const std::string &sourceFile, uint32_t lineNumber, const ucstring &message,
                 int8_t indentationChange = 0);

void createDebugLock();
void destroyDebugLock();
// True when the debug lock was taken within 100 ms.
bool lockDebugLock();
void unlockDebugLock();
// Forgets every per-thread record (at shut-down, once no other thread logs).
void cleanupDebugVarsCache();
// Logs the current call stack, one frame a line.
void logCallStack();

// A scope tracer: logs the entry of a function, its own lines one level deeper, and its exit.
// Build one only while debugMode() is not debugModeOff.
class FunctionDebug {
public:
  FunctionDebug(const std::string &sourceFile, uint32_t lineNumber,
                const std::string &functionName);
  FunctionDebug(const FunctionDebug &) = delete;
  FunctionDebug &operator=(const FunctionDebug &) = delete;

  virtual std::string &mutableFileName();
  virtual const std::string &fileName() const;
  virtual std::string &mutableFunctionName();
  virtual const std::string &functionName() const;
  virtual ~FunctionDebug();

  void output(uint32_t lineNumber, const std::string &message);
  void output(uint32_t lineNumber, const ucstring &message);

private:
  std::string fileName_;
  std::string functionName_;
};

// A scope tracer for the named function of sourceFile (the caller's __FILE__, which the log
// shows), or null while debugging is off or when it cannot be made: a trace never fails its
// function.
std::unique_ptr<FunctionDebug> openDebugScope(const char *sourceFile, uint32_t lineNumber,
                                              const char *functionName);
// Writes a line in a scope from openDebugScope; nothing when the scope is null.
void traceInScope(FunctionDebug *scope, uint32_t lineNumber, const ucstring &message);
