// The call block Tabrix hands to a plug-in's entry point, its message codes and its two callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tbx {
class Text;
class Data;
class ExprEnv;
} // namespace tbx

// The message byte of the call block.
enum TbExternCallMessage : uint8_t {
  externMsgInit = 0,
  externMsgIdle = 1,
  externMsgShutdown = 4,
  externMsgAppPrefs = 5,
  externMsgGetString = 7,
  externMsgSessionShutdown = 8,
  externMsgFileShutdown = 9,
};

// Idle levels sent as parameter 1 of the idle message.
enum TbExternIdleLevel : uint8_t {
  externIdleUnsafe = 0,
  externIdleUser = 1,
  externIdleCalculating = 2,
  externIdleScriptPaused = 3,
  externIdleScriptRunning = 4,
};

// String ids sent as parameter 1 of the get-string message.
enum TbExternStringId : uint8_t {
  externStringName = 128,
  externStringAppConfig = 129,
  externStringReserved = 130,
  externStringOptions = 131,
  externStringHelpURL = 132,
};

// Starts a script of the host: file name, script name, control byte and an optional parameter
// (null for none). Answers a 16-bit host error code, 0 when the script was started.
typedef int16_t (*TbStartScriptCallback)(const tbx::Text *fileName, const tbx::Text *scriptName,
                                         uint8_t control, const tbx::Data *parameter);

// Fills a calculation environment made by the plug-in with the environment of the current host
// context. Answers a 16-bit host error code, 0 on success.
typedef int16_t (*TbCurrentEnvironmentCallback)(tbx::ExprEnv *environment);

#pragma pack(push, 1)
// Owned by the host; packed and little-endian, read at fixed byte offsets by both plug-ins.
struct TbExternCallBlock {
  int16_t extensionVersion; // host plug-in interface version; init and every string request
  uint8_t reserved1[13];    // not used by the plug-ins
  uint8_t message;          // a TbExternCallMessage
  uint8_t reserved2;        // not used by the plug-ins
  uint8_t parameter1;       // product code (init), idle level (idle), string id (get-string)
  uint64_t parameter2;      // version text address (init), session id, idle handler argument
  uint64_t parameter3;      // file id (file shutdown), answer capacity in UTF-16 units (get-string)
  void *pluginBundle;       // the plug-in's own bundle, a CFBundleRef
  int64_t result;           // init answer; the UTF-16 answer buffer's address for get-string
  uint64_t reserved3;       // not used by the plug-ins
  TbStartScriptCallback startScript;               // offset 58
  TbCurrentEnvironmentCallback currentEnvironment; // offset 66
};
#pragma pack(pop)

static_assert(offsetof(TbExternCallBlock, extensionVersion) == 0);
static_assert(offsetof(TbExternCallBlock, message) == 15);
static_assert(offsetof(TbExternCallBlock, parameter1) == 17);
static_assert(offsetof(TbExternCallBlock, parameter2) == 18);
static_assert(offsetof(TbExternCallBlock, parameter3) == 26);
static_assert(offsetof(TbExternCallBlock, pluginBundle) == 34);
static_assert(offsetof(TbExternCallBlock, result) == 42);
static_assert(offsetof(TbExternCallBlock, reserved3) == 50);
static_assert(offsetof(TbExternCallBlock, startScript) == 58);
static_assert(offsetof(TbExternCallBlock, currentEnvironment) == 66);
static_assert(sizeof(TbExternCallBlock) == 74);

// The one export of every plug-in bundle, under its plain name.
extern "C" __attribute__((visibility("default"))) void
TbExternCallProc(TbExternCallBlock *callBlock);

// The signature of TbExternCallProc, for hosts that resolve it with dlsym.
typedef void (*TbExternCallProcPtr)(TbExternCallBlock *callBlock);
