// The plug-in's entry: init, idle, get-string and shutdown, the start-up and shut-down steps and
// logs, and the guard that refuses dialogs where the host has no user interface.
#pragma once

#include "host/sdk/TbExternCallBlock.h"

#include <cstdint>
#include <string>

namespace varnel {

inline constexpr int64_t kInitAnswer = 59;
inline constexpr int64_t kInitRefused = -1;
inline constexpr int32_t kNoUserInterfaceError = -4251;
inline constexpr int16_t kFolderDeletionVariant = 10;

// The body of TbExternCallProc; a null block is ignored and nothing is thrown.
void pluginEntry(TbExternCallBlock *callBlock);

void initPluginRuntime(uint32_t *bundleVersion);
void finishPluginStartup();
void shutdownPluginRuntime();

// -4251 (after a warning in the plug-in log) on host types 3, 4 and 7, else 0.
int16_t refuseWithoutGui(int16_t functionId, int16_t variant);
// The answer to a get-string request.
std::string pluginStringAnswer(uint8_t stringId);

} // namespace varnel
