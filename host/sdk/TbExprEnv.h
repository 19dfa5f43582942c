// The calculation environment of a call (session, evaluation, SQL) and the registration of
// external functions and script steps.
#pragma once

#include "host/sdk/TbError.h"

#include <cstdint>

namespace tbx {
class ExprEnv;
class Data;
class DataVect;
class RowVect;
class Text;
class QuadChar;

// What the host calls for an external function or a script step: the registered id, the
// environment of the call, the parameters and the result to write. Answers a host error code.
typedef errcode (*ExternalFunctionCallback)(int16_t functionId, const ExprEnv &environment,
                                            const DataVect &parameters, Data &result);
typedef ExternalFunctionCallback ScriptStepCallback;

// The highest parameter count that means "no upper limit".
constexpr int16_t kParametersUnlimited = -1;
} // namespace tbx

// A new environment belongs to no session (session id 0) until the host fills it.
TBX_API tbx::ExprEnv *Tb_ExprEnv_Constructor1(tbx::ErrorRecord *error);
TBX_API void Tb_ExprEnv_Delete(tbx::ExprEnv *environment, tbx::ErrorRecord *error);
TBX_API uint64_t Tb_ExprEnv_SessionID(const tbx::ExprEnv *environment, tbx::ErrorRecord *error);
TBX_API uint64_t Tb_ExprEnv_FileID(const tbx::ExprEnv *environment, tbx::ErrorRecord *error);
// The host evaluates a calculation text; answers its error code (3 when no host is present).
TBX_API tbx::errcode Tb_ExprEnv_Evaluate(const tbx::ExprEnv *environment,
                                         const tbx::Text *expression, tbx::Data *result,
                                         tbx::ErrorRecord *error);
// The host evaluates its Get() function of the given id.
TBX_API tbx::errcode Tb_ExprEnv_EvaluateGetFunction(const tbx::ExprEnv *environment,
                                                    int16_t functionId, tbx::Data *result,
                                                    tbx::ErrorRecord *error);
// The host runs an SQL statement with `?` parameters bound from `parameters`; the rows go to
// `result`. On failure the first value of the first row may hold the host's error detail.
TBX_API tbx::errcode Tb_ExprEnv_ExecuteFileSQL(const tbx::ExprEnv *environment,
                                               const tbx::Text *statement,
                                               const tbx::Text *fileName,
                                               const tbx::DataVect *parameters,
                                               tbx::RowVect *result, tbx::ErrorRecord *error);
// Registration: answers the host's error code, 0 when registered (1210 when the plug-in id and
// function id are registered already).
TBX_API tbx::errcode Tb_ExprEnv_RegisterExternalFunction(
    const tbx::QuadChar *pluginId, int16_t functionId, const tbx::Text *name,
    const tbx::Text *prototype, int16_t minimumParameters, int16_t maximumParameters,
    uint32_t flags, tbx::ExternalFunctionCallback callback, tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_ExprEnv_RegisterExternalFunctionEx(
    const tbx::QuadChar *pluginId, int16_t functionId, const tbx::Text *name,
    const tbx::Text *prototype, const tbx::Text *description, int16_t minimumParameters,
    int16_t maximumParameters, uint32_t flags, tbx::ExternalFunctionCallback callback,
    tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_ExprEnv_UnRegisterExternalFunction(const tbx::QuadChar *pluginId,
                                                           int16_t functionId,
                                                           tbx::ErrorRecord *error);
// `definition` is the step's parameter definition (XML text).
TBX_API tbx::errcode Tb_ExprEnv_RegisterScriptStep(const tbx::QuadChar *pluginId, int16_t stepId,
                                                   const tbx::Text *name,
                                                   const tbx::Text *definition,
                                                   const tbx::Text *description, uint32_t flags,
                                                   tbx::ScriptStepCallback callback,
                                                   tbx::ErrorRecord *error);
TBX_API tbx::errcode Tb_ExprEnv_UnRegisterScriptStep(const tbx::QuadChar *pluginId, int16_t stepId,
                                                     tbx::ErrorRecord *error);

namespace tbx {

class ExprEnv {
public:
  ExprEnv() = delete;
  ExprEnv(const ExprEnv &) = delete;
  ExprEnv &operator=(const ExprEnv &) = delete;
  static void operator delete(void *environment) {
    ErrorRecord ignored; // deleting never raises
    Tb_ExprEnv_Delete(static_cast<ExprEnv *>(environment), &ignored);
  }

  uint64_t SessionID() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_ExprEnv_SessionID(this, &e); });
  }
  uint64_t FileID() const {
    return detail::checked([&](ErrorRecord &e) { return Tb_ExprEnv_FileID(this, &e); });
  }
  errcode Evaluate(const Text &expression, Data &result) const {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_ExprEnv_Evaluate(this, &expression, &result, &e); });
  }
  errcode EvaluateGetFunction(int16_t functionId, Data &result) const {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_ExprEnv_EvaluateGetFunction(this, functionId, &result, &e);
    });
  }
  errcode ExecuteFileSQL(const Text &statement, const Text &fileName, const DataVect &parameters,
                         RowVect &result) const {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_ExprEnv_ExecuteFileSQL(this, &statement, &fileName, &parameters, &result, &e);
    });
  }

  static errcode RegisterExternalFunction(const QuadChar &pluginId, int16_t functionId,
                                          const Text &name, const Text &prototype,
                                          int16_t minimumParameters, int16_t maximumParameters,
                                          uint32_t flags, ExternalFunctionCallback callback) {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_ExprEnv_RegisterExternalFunction(&pluginId, functionId, &name, &prototype,
                                                 minimumParameters, maximumParameters, flags,
                                                 callback, &e);
    });
  }
  static errcode RegisterExternalFunctionEx(const QuadChar &pluginId, int16_t functionId,
                                            const Text &name, const Text &prototype,
                                            const Text &description, int16_t minimumParameters,
                                            int16_t maximumParameters, uint32_t flags,
                                            ExternalFunctionCallback callback) {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_ExprEnv_RegisterExternalFunctionEx(&pluginId, functionId, &name, &prototype,
                                                   &description, minimumParameters,
                                                   maximumParameters, flags, callback, &e);
    });
  }
  static errcode UnRegisterExternalFunction(const QuadChar &pluginId, int16_t functionId) {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_ExprEnv_UnRegisterExternalFunction(&pluginId, functionId, &e);
    });
  }
  static errcode RegisterScriptStep(const QuadChar &pluginId, int16_t stepId, const Text &name,
                                    const Text &definition, const Text &description, uint32_t flags,
                                    ScriptStepCallback callback) {
    return detail::checked([&](ErrorRecord &e) {
      return Tb_ExprEnv_RegisterScriptStep(&pluginId, stepId, &name, &definition, &description,
                                           flags, callback, &e);
    });
  }
  static errcode UnRegisterScriptStep(const QuadChar &pluginId, int16_t stepId) {
    return detail::checked(
        [&](ErrorRecord &e) { return Tb_ExprEnv_UnRegisterScriptStep(&pluginId, stepId, &e); });
  }
};

} // namespace tbx
