// Registration of the plug-in's external functions and constants with Tabrix, and their
// withdrawal.
#pragma once

#include <cstdint>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/text/ucstring.h"

// One registered function or constant; the texts are null for the constants.
struct FunctionRegistrationRow {
  int16_t id;
  const char *name;
  const char *prototype;
  int16_t minimumParameters;
  int16_t maximumParameters;
  uint32_t flags;
  // Null while the function is not part of this build; such a row is not registered.
  tbx::ExternalFunctionCallback callback;
  const char *description;
  const char *keywords;
  // Lines joined by carriage returns; may be empty.
  const char *parameterHelp;
};

// The rows in registration order.
const FunctionRegistrationRow *functionRegistrationRows(size_t *count);

// The callback of a row whose function is built above the core; the library that builds it
// installs it before init. Answers false for an id without a row.
bool installFunctionCallback(int16_t id, tbx::ExternalFunctionCallback callback);
// The row's own callback, else the installed one, else null.
tbx::ExternalFunctionCallback functionCallbackOfRow(const FunctionRegistrationRow &row);

// The prototype as registered: with the help comment when addHelp is on and there is help.
ucstring functionPrototype(const FunctionRegistrationRow &row, bool addHelp);
// The same, appended to the units.
void appendFunctionPrototype(ucstring &units, const FunctionRegistrationRow &row, bool addHelp);

// The calls into the file and folder functions, built apart from the core; missing calls are
// skipped.
struct FileFunctionRegistrationCalls {
  void (*chooseFunctions)(uint32_t mask) = nullptr;
  int16_t (*registerFunctions)(bool addHelp, bool asFunctions) = nullptr;
  void (*unregisterFunctions)() = nullptr;
  void (*chooseScriptSteps)(uint32_t mask) = nullptr;
  int16_t (*registerScriptSteps)() = nullptr;
};
FileFunctionRegistrationCalls &fileFunctionRegistrationCalls();

// Registers the file and folder functions, then every row whose callback exists; answers 0, or
// the host's code for the first refused row, or a non-zero code when the configuration lock or
// the preferences could not be had and so nothing was registered.
int16_t pluginRegisterFunctions();
// Withdraws every function id of the plug-in, registered or not.
void pluginUnregisterFunctions();

// Puts registration into the entry's table of calls; the bundle does this before init.
void installPluginRegistration();
