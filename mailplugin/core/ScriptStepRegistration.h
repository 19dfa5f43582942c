// Registration of the plug-in's script steps with Tabrix, and their withdrawal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/sdk/TbWrapper.h"

struct ScriptStepRegistrationRow {
  int16_t id;
  const char *name;
  // The callback's name without "ScriptStepCallback", for the debug log.
  const char *traceName;
  // Null while the step is not part of this build; such a row is not registered.
  tbx::ScriptStepCallback callback;
  const char *description;
  // The parameter definition (XML).
  const char *definition;
};

const ScriptStepRegistrationRow *scriptStepRegistrationRows(size_t *count);

// The callback of a row whose step is built above the core; the library that builds it installs
// it before init. Answers false for an id without a row.
bool installScriptStepCallback(int16_t id, tbx::ScriptStepCallback callback);
// The row's own callback, else the installed one, else null.
tbx::ScriptStepCallback scriptStepCallbackOfRow(const ScriptStepRegistrationRow &row);

// Registers the file and folder steps, then every row whose callback exists; answers 0 also when
// the configuration lock or the preferences could not be had, else the host's code for the
// first refused step.
int16_t pluginRegisterScriptSteps();
// Withdraws every step id of the plug-in, the file and folder steps included.
void pluginUnregisterScriptSteps();
