// The plug-in's log files in "Logs/Varnel Logs" above the host's bundle, the system log, and the
// lines of the in-memory call trace.
#pragma once

#include "host/sdk/TbWrapper.h"

#include <CoreServices/Files.h>

#include <cstdint>

namespace varnel {

inline constexpr int16_t kServerLog = 1;
inline constexpr int16_t kWebEngineLog = 2;
inline constexpr uint32_t kLogMessageMaximum = 1000;

// Appends "<time stamp> [<tag>] <message>\n" to the log file of the kind, locating (and creating)
// it on first use. Best effort: nothing is reported, a failed lookup is retried on the next call.
void writePluginLog(int32_t extensionVersion, int16_t kind, const char *tag,
                    const tbx::Text &message);
// Where plug-in log lines go: the log file, unless a test has put a writer of its own in place
// (null restores the file). The writer receives the kind, the tag and the message as UTF-8.
using PluginLogWriter = void (*)(int16_t kind, const char *tag, const char *message);
PluginLogWriter replacePluginLogWriter(PluginLogWriter writer);
// Appends one line to the file; the line is as long as it needs to be.
void appendLogLine(const FSRef *file, const char *tag, const char *message);
// "YYYY-MM-DD hh:mm:ss"; nothing when the buffer holds fewer than 21 bytes.
void formatLogTimestamp(const tbx::DateTime &timestamp, char *buffer, uint32_t size);
void writeSyslog(const char *message);
// Where system-log lines go: syslog, unless a test has put a writer of its own in place (null
// restores syslog). Answers the writer that was in place.
using SystemLogWriter = void (*)(const char *message);
SystemLogWriter replaceSystemLogWriter(SystemLogWriter writer);
// "<tick count> <message>\r" appended to the text.
void appendTimingLine(const char *message, tbx::Text &debugText);

} // namespace varnel
