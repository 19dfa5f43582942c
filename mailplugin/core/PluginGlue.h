// The plug-in's entry: the call block's messages, start-up and shut-down, the string answers and
// the idle handling.
#pragma once

#include <cstdint>
#include <string>

#include "host/sdk/TbExternCallBlock.h"
#include "mailplugin/text/ucstring.h"

// The call block of the most recent entry call; set first thing on every call, never cleared.
extern TbExternCallBlock *gTBX_ExternCallPtr;

// The init answers.
constexpr int64_t kInitAnswerLoaded = 60;
constexpr int64_t kInitAnswerWrongVersion = -1;
constexpr int64_t kInitAnswerFailed = -2;

// Answers one entry message; the bundle's TbExternCallProc hands every call block to it. Catches
// every exception: one escaping init answers -2, any other is dropped.
void glueExternCallProc(TbExternCallBlock *callBlock);

int64_t glueInit(int16_t extensionVersion, uint8_t product, const uint16_t *versionText);
void glueShutdown();
void glueAppPrefs();
void glueGetString(int16_t extensionVersion, uint8_t stringId, uint32_t capacity, uint16_t *buffer);

// Answers a 16-bit error, 0 on success.
int16_t pluginInit(int16_t extensionVersion, uint8_t product, const ucstring &versionText);
void pluginShutdown();
void pluginTbIdle(uint8_t idleLevel, uint64_t sessionID);
void pluginTbSessionShutdown(uint64_t sessionID);
void pluginTbFileShutdown(uint64_t sessionID, uint64_t fileID);

// The answer to a string request, before it is cut to the capacity.
ucstring pluginStringAnswer(int16_t extensionVersion, uint8_t stringId);

// The session column of a debug-log line: the current session id in decimal, or "Undefined ("
// and the host's error code and ")" when the current environment cannot be had.
std::string debugSessionColumn();
