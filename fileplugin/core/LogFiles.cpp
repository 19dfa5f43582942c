// The plug-in's log files, found by climbing from the host's bundle, written one whole line at a
// time through the File Manager.
#include "fileplugin/core/LogFiles.h"

#include "fileplugin/core/Dates.h"
#include "fileplugin/core/TextFromBytes.h"

#include <CoreServices/CoreServices.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <syslog.h>
#include <utility>

namespace varnel {

namespace {

// Finds the log file once, remembers it and appends each message as one stamped line.
// writePluginLog turns the host text into bounded UTF-8, then passes it to a replacement writer if
// one is set, otherwise to appendLogLine. The file is opened and closed again for every line.
// Failures to find or open it drop the message silently, since there is nowhere to report them.
// System log messages and timing lines take separate, simpler routes.
FSRef logFileRef{};
// logFileRef is valid only while this is true. The kind passed in the first successful call
// therefore settles the file for all later ones; a failed search is tried again at the next
// message.
bool logFileKnown = false;

// Widens byte by byte, which is right only for ASCII names.
std::u16string unitsOfAscii(const char *name) {
  return std::u16string(name, name + std::strlen(name));
}

// The item of that name in the folder, created (as a folder or an empty file) when missing.
bool findOrCreate(const FSRef *folder, const char *name, bool isFolder, FSRef *found) {
  const std::u16string units = unitsOfAscii(name);
  const auto *characters = reinterpret_cast<const UniChar *>(units.data());
  OSErr error = FSMakeFSRefUnicode(folder, units.size(), characters, kTextEncodingUnknown, found);
  // Only a missing item is created; any other error makes the search fail.
  if (error == fnfErr) {
    error = isFolder ? FSCreateDirectoryUnicode(folder, units.size(), characters, kFSCatInfoNone,
                                                nullptr, found, nullptr, nullptr)
                     : FSCreateFileUnicode(folder, units.size(), characters, kFSCatInfoNone,
                                           nullptr, found, nullptr);
    // The item appeared between the lookup and the creation, for instance made by another process,
    // so the existing one is taken.
    if (error == dupFNErr)
      error = FSMakeFSRefUnicode(folder, units.size(), characters, kTextEncodingUnknown, found);
  }
  return error == noErr;
}

bool locateLogFile(int32_t extensionVersion, int16_t kind, FSRef *file) {
  // The number of steps up from the host's bundle. With 3, a bundle at /A/B/C/Host.app leads to
  // /A, where the Logs folder is looked for.
  const int levels = kind == kWebEngineLog ? (extensionVersion <= 52 ? 4 : 5) : 3;
  ProcessSerialNumber process{};
  FSRef folder{};
  if (GetCurrentProcess(&process) != noErr || GetProcessBundleLocation(&process, &folder) != noErr)
    return false;
  for (int level = 0; level < levels; ++level) {
    FSRef parent{};
    if (FSGetCatalogInfo(&folder, kFSCatInfoNone, nullptr, nullptr, nullptr, &parent) != noErr)
      return false;
    folder = parent;
  }
  FSRef logs{}, varnelLogs{};
  const char *fileName =
      kind == kWebEngineLog ? "Varnel Plugin Web Engine.log" : "Varnel Plugin TbHub.log";
  // Each step needs the folder found by the one before, and the first failure ends the chain.
  return findOrCreate(&folder, "Logs", true, &logs) &&
         findOrCreate(&logs, "Varnel Logs", true, &varnelLogs) &&
         findOrCreate(&varnelLogs, fileName, false, file);
}

// The length of the bytes without a multi-byte UTF-8 sequence cut off at their end.
std::size_t wholeUtf8Length(const char *bytes, std::size_t length) {
  // Steps back over continuation bytes to the byte that should begin the last character.
  std::size_t start = length;
  while (start > 0 && (static_cast<unsigned char>(bytes[start - 1]) & 0xC0) == 0x80)
    --start;
  if (start == 0)
    return length;
  const auto lead = static_cast<unsigned char>(bytes[start - 1]);
  if (lead < 0xC0)
    return length;
  // The lead byte tells how long the sequence must be. A text ending in E2 82 needs 3 bytes but
  // has 2, so both are cut; a complete E2 82 AC is kept.
  const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  return length - (start - 1) >= needed ? length : start - 1;
}

} // namespace

namespace {
// While this is null, messages go to the log file.
PluginLogWriter pluginLogWriter = nullptr;
} // namespace

// Returns the previous writer, so that a caller can put it back afterwards.
PluginLogWriter replacePluginLogWriter(PluginLogWriter writer) {
  return std::exchange(pluginLogWriter, writer);
}

void writePluginLog(int32_t extensionVersion, int16_t kind, const char *tag,
                    const tbx::Text &message) {
  // With a replacement writer no file is looked for, so no log folders are created either.
  if (pluginLogWriter == nullptr && !logFileKnown) {
    FSRef file{};
    if (!locateLogFile(extensionVersion, kind, &file))
      return;
    logFileRef = file;
    logFileKnown = true;
  }
  char bytes[kLogMessageMaximum + 1] = {};
  // Limits characters, while the call below also limits bytes. Characters outside ASCII take two
  // or more bytes in UTF-8, so the copy can be cut inside one; wholeUtf8Length then removes the
  // broken end.
  const uint32_t count = std::min(message.GetSize(), kLogMessageMaximum);
  message.GetBytes(bytes, kLogMessageMaximum, 0, count, tbx::kEncodingUTF8);
  bytes[kLogMessageMaximum] = '\0';
  bytes[wholeUtf8Length(bytes, std::strlen(bytes))] = '\0';
  if (pluginLogWriter != nullptr)
    pluginLogWriter(kind, tag, bytes);
  else
    appendLogLine(&logFileRef, tag, bytes);
}

void appendLogLine(const FSRef *file, const char *tag, const char *message) {
  uint32_t seconds = 0;
  UCConvertCFAbsoluteTimeToSeconds(CFAbsoluteTimeGetCurrent(), &seconds);
  tbx::DateTimeUniquePtr timestamp;
  secondsToHostTimestamp(seconds, *timestamp);
  char stamp[1000] = {};
  formatLogTimestamp(*timestamp, stamp, sizeof stamp);
  // Sized to the line, so that the longest message with its time stamp and tag always fits.
  const int length = std::snprintf(nullptr, 0, "%s [%s] %s%s", stamp, tag, message, "\n");
  if (length <= 0)
    return;
  // One byte more than the line, for the terminator that snprintf writes; the resize below takes
  // it off again so that it does not reach the file.
  std::string line(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(line.data(), line.size(), "%s [%s] %s%s", stamp, tag, message, "\n");
  line.resize(static_cast<std::size_t>(length));

  HFSUniStr255 dataFork{};
  FSGetDataForkName(&dataFork);
  FSIORefNum fork = 0;
  if (FSOpenFork(file, dataFork.length, dataFork.unicode, fsRdWrPerm, &fork) != noErr)
    return;
  SInt64 size = 0;
  // The position is set to the old end before the fork grows, so the write at the mark lands right
  // behind the last line. Growing the fork first means that too little disk space shows up before
  // any part of the line is written.
  if (FSGetForkSize(fork, &size) == noErr && FSSetForkPosition(fork, fsFromLEOF, 0) == noErr &&
      FSSetForkSize(fork, fsFromStart, size + length) == noErr)
    FSWriteFork(fork, fsAtMark, 0, static_cast<ByteCount>(length), line.data(), nullptr);
  FSCloseFork(fork);
}

void formatLogTimestamp(const tbx::DateTime &timestamp, char *buffer, uint32_t size) {
  // A stamp with a four-digit year takes 19 characters and a terminator. A smaller buffer is left
  // untouched, so the caller should clear it beforehand, as appendLogLine does.
  if (size < 21)
    return;
  std::snprintf(buffer, size, "%04lu-%02lu-%02lu %02lu:%02lu:%02lu",
                static_cast<unsigned long>(timestamp.GetYear()),
                static_cast<unsigned long>(timestamp.GetMonth()),
                static_cast<unsigned long>(timestamp.GetDay()),
                static_cast<unsigned long>(timestamp.GetHour()),
                static_cast<unsigned long>(timestamp.GetMinute()),
                static_cast<unsigned long>(timestamp.GetSec()));
}

namespace {
SystemLogWriter systemLogWriter = nullptr;
} // namespace

// The message is passed as an argument and not as the format, so percent signs in it are written
// as they are.
void writeSyslog(const char *message) {
  if (systemLogWriter != nullptr)
    systemLogWriter(message);
  else
    syslog(LOG_WARNING, "%s", message);
}

SystemLogWriter replaceSystemLogWriter(SystemLogWriter writer) {
  return std::exchange(systemLogWriter, writer);
}

void appendTimingLine(const char *message, tbx::Text &debugText) {
  // An unsigned 32-bit count has at most 10 digits, so it fits with its terminator.
  char ticks[16];
  std::snprintf(ticks, sizeof ticks, "%u", TickCount());
  appendCString(ticks, debugText, 4);
  appendCString(" ", debugText, 4);
  appendCString(message, debugText, 4);
  // Ends the line with CR, the line end that host texts keep.
  appendCString("\r", debugText, 4);
}

} // namespace varnel
