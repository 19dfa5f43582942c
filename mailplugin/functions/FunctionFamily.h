// The frame every e-mail function and script step runs in, declared once per member.
//
// Adding a member (one function or one step) takes three things, and never a copy of the frame:
//   1. In Function_<Name>.cpp, the implementation and one FamilyCallback declaration per
//      callback (designated fields in their declared order), each used by a callback of one line.
//      The declaration is a function-local static, built on the callback's first call, so that
//      loading the plug-in builds none:
//        const FamilyCallback &setHostFunction() {
//          static const FamilyCallback callback{
//              .kind = CallbackKind::function,
//              .name = "SetHost", // as the error prefix spells it: "ERROR: SetHost: "
//              .sourceFile = __FILE__,
//              .parameterNames = {"Host", "Port"},
//              .implementationName = "setHostImp",
//              .implementation = [](FamilyCall &call) {
//                return setHostImp(call.session, call.parameters, &call.result);
//              }};
//          return callback;
//        }
//        tbx::errcode SetHostFunctionCallback(int16_t, const tbx::ExprEnv &environment,
//                                             const tbx::DataVect &parameters, tbx::Data &result) {
//          return runFamilyCallback(setHostFunction(), environment, parameters, result);
//        }
//   2. In Function_<Name>.h, the callbacks (and the implementation, for tests).
//   3. In FamilyRegistration.cpp, one row per callback: the id of its registration row and the
//      callback.
// Tests of the member go beside the others in tests/mailplugin/functions/FunctionFamilyTest.cpp.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/HLXVariableArray.h"
#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/text/ucstring.h"

enum class CallbackKind { function, scriptStep };

// What an implementation is handed. The session record belongs to the core's session cache
// (null only when the member runs without one); the rest lives for the callback's call.
struct FamilyCall {
  PluginVariables *session;
  const tbx::ExprEnv &environment;
  const tbx::DataVect &hostParameters;
  HLXVariableArray &parameters;
  HLXVariable &result;
  tbx::Data &hostResult;
};

// A named integer a callback adds after the positional names (SetTo's "Type" = 1).
struct FixedIntegerValue {
  const char *name;
  int64_t value;
};

// A step's list parameter: its items arrive as numbers and the implementation reads a text.
struct StepListItem {
  int64_t number;
  const char *text;
};
struct StepListChoice {
  uint64_t position;
  // The name the implementation reads the chosen text by.
  const char *parameterName;
  // The text when nothing, or a number outside the list, was chosen.
  const char *defaultText;
  std::vector<StepListItem> items;
};

struct FamilyCallback {
  CallbackKind kind = CallbackKind::function;
  // The function's short name or the step's name, exactly as its error prefix spells it.
  const char *name = "";
  // The member's source file, named in the debug log when an exception is caught.
  const char *sourceFile = __FILE__;
  // Names by position; a null entry leaves that position unnamed (a step's list position).
  std::vector<const char *> parameterNames = {};
  std::vector<FixedIntegerValue> fixedValues = {};
  std::vector<StepListChoice> listChoices = {};
  // Runs after the parameters are named and the fixed values and list texts added; answers an
  // error text, empty on success, and sets the result only on success. With debug mode on it runs
  // inside a trace under implementationName that ends with its result (unless a list) or error;
  // an implementation that traces itself leaves the name empty.
  const char *implementationName = "";
  ucstring (*implementation)(FamilyCall &call) = nullptr;

  // Departures some members take:
  // runs before naming and may refuse the call with an error text (the implementation then does
  // not run);
  ucstring (*beforeNaming)(FamilyCall &call) = nullptr;
  // the host parameters are not converted into the array at all;
  bool withoutParameterList = false;
  // on success the implementation has written the host result itself;
  bool writesHostResult = false;
  // what a step answers after an error or a caught exception (two steps answer 0).
  tbx::errcode stepFailureCode = 1552;
};

// Runs one callback of the family: the core's prologue, naming, the implementation, the error
// prefix and the epilogue, with every exception caught. Answers the host error code.
tbx::errcode runFamilyCallback(const FamilyCallback &callback, const tbx::ExprEnv &environment,
                               const tbx::DataVect &parameters, tbx::Data &result);

// Optional parameters by name: whether one is present; its text (empty when absent); its lines
// (none when absent); its truth (false when absent).
bool hasParameter(const HLXVariableArray &parameters, const char *name);
ucstring parameterText(const HLXVariableArray &parameters, const char *name);
ucstringlist parameterLines(const HLXVariableArray &parameters, const char *name);
bool parameterFlag(const HLXVariableArray &parameters, const char *name);
