// The version function, the version-number function, the version script step and the two
// constants that the Set functions take as their last argument.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"

constexpr int16_t kFunctionIdVersion = 1000;
constexpr int16_t kFunctionIdConfigure = 1002;
constexpr int16_t kFunctionIdVersionNumber = 1003;
constexpr int16_t kFunctionIdAppend = 1020;
constexpr int16_t kFunctionIdAssign = 1021;
constexpr int16_t kScriptStepIdVersion = 6050;

tbx::errcode PluginConstantCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                    const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode VersionFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode VersionNumberFunctionCallback(int16_t functionId, const tbx::ExprEnv &environment,
                                           const tbx::DataVect &parameters, tbx::Data &result);
tbx::errcode VersionScriptStepCallback(int16_t stepId, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result);

// The version text, or what the "Option" parameter asks for; answers an error text.
ucstring versionImp(PluginVariables *variables, const tbx::ExprEnv &environment,
                    const HLXVariableArray &parameters, HLXVariable *result);
// The version as the text "06000000".
void versionNumberImp(HLXVariable *result);
