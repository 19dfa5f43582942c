// Registration of the nineteen file and folder functions and their nineteen script steps with
// Tabrix, as the core's registration calls them first; and the withdrawal of the functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mailplugin/core/FunctionRegistration.h"

// Which rows the next registration takes: bit i selects row i (bits 19 to 31 mean nothing).
void fileChooseFunctions(uint32_t mask);
// Registers the chosen functions in table order, with the help comment when addHelp is set and
// the flags 0xFF01 (fullFlags) or 0x0001; answers 0 or the host's code for the first refusal,
// after which no later row is attempted.
int16_t fileRegisterFunctions(bool addHelp, bool fullFlags);
// Withdraws all nineteen function ids, whatever is registered.
void fileUnregisterFunctions();

void fileChooseScriptSteps(uint32_t mask);
// Registers the chosen steps in ascending id order; answers 0 or the host's first refusal.
int16_t fileRegisterScriptSteps();

// The function rows in registration order.
const FunctionRegistrationRow *fileFunctionRows(size_t *count);
// A step's name, its parameter definition (XML) and its description text.
struct FileScriptStepText {
  int16_t id;
  std::string name;
  std::string definition;
  std::string description;
};
// The step of row `index` (0 to 18) as registered.
FileScriptStepText fileScriptStepText(size_t index);
size_t fileScriptStepCount();

// Puts the calls above into the core's registration; the bundle does this before init.
void installFileFunctions();
