// How the SDK reaches the host program: evaluation, SQL and the registries of functions and
// script steps, behind an interface that the host installs.
#pragma once

#include "host/sdk/TbError.h"
#include "host/sdk/TbExprEnv.h"

#include <cstdint>
#include <string_view>

#define TBX_HOST_API __attribute__((visibility("default")))

namespace tbx_host {

// One external function as a plug-in registered it. The texts are the plug-in's own, valid for
// the call only: a host copies what it keeps, so that a registration copies each text once.
struct FunctionRegistration {
  uint32_t pluginId = 0; // four-character code, character 0 in the high byte
  int16_t functionId = 0;
  std::u16string_view name;
  std::u16string_view prototype;
  std::u16string_view description; // empty unless registered with the Ex call
  bool hasDescription = false;     // registered with the Ex call
  int16_t minimumParameters = 0;
  int16_t maximumParameters = 0; // -1: no upper limit
  uint32_t flags = 0;
  tbx::ExternalFunctionCallback callback = nullptr;
};

// One script step as a plug-in registered it; the texts, as a function's, for the call only.
struct ScriptStepRegistration {
  uint32_t pluginId = 0;
  int16_t stepId = 0;
  std::u16string_view name;
  std::u16string_view definition; // the step's parameter XML
  std::u16string_view description;
  uint32_t flags = 0;
  tbx::ScriptStepCallback callback = nullptr;
};

// Implemented by the host program. Every call runs on the thread that called the SDK; a host
// error code of 0 means success.
class TBX_HOST_API HostBridge {
public:
  virtual ~HostBridge() = default;

  virtual tbx::errcode evaluate(const tbx::ExprEnv &environment, const tbx::Text &expression,
                                tbx::Data &result) = 0;
  virtual tbx::errcode evaluateGetFunction(const tbx::ExprEnv &environment, int16_t functionId,
                                           tbx::Data &result) = 0;
  virtual tbx::errcode executeFileSQL(const tbx::ExprEnv &environment, const tbx::Text &statement,
                                      const tbx::Text &fileName, const tbx::DataVect &parameters,
                                      tbx::RowVect &result) = 0;

  virtual tbx::errcode registerExternalFunction(const FunctionRegistration &registration) = 0;
  virtual tbx::errcode unregisterExternalFunction(uint32_t pluginId, int16_t functionId) = 0;
  virtual tbx::errcode registerScriptStep(const ScriptStepRegistration &registration) = 0;
  virtual tbx::errcode unregisterScriptStep(uint32_t pluginId, int16_t stepId) = 0;
};

// Installs the host (null removes it). Without a host, evaluation, SQL and registration answer
// tbx::kErrorCommandUnavailable. The bridge is not owned.
TBX_HOST_API void installHostBridge(HostBridge *bridge);
TBX_HOST_API HostBridge *installedHostBridge();

// The host's side of a calculation environment: which session and file it belongs to, and an
// opaque pointer to the host's own context for the call (null for a new environment).
TBX_HOST_API void setEnvironmentSession(tbx::ExprEnv &environment, uint64_t sessionId,
                                        uint64_t fileId);
TBX_HOST_API void setEnvironmentContext(tbx::ExprEnv &environment, void *context);
TBX_HOST_API void *environmentContext(const tbx::ExprEnv &environment);

} // namespace tbx_host
