// Mailvane_Configure and its three steps, over configureImp: the steps' numbered choices become
// the preference key or the tab name it is handed.
#include "mailplugin/functions/Function_Configure.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/gui/Plugin_Configure.h"
#include "mailplugin/preferences/PreferenceKeys.h"

namespace {

// The keys the Set and Get steps offer, by the number of their choice.
std::vector<StepListItem> optionKeyItems() {
  std::vector<StepListItem> items;
  for (const PreferenceKey &key : preferenceKeys()) {
    // A step number of zero or less keeps a key out of both steps' lists. The number identifies
    // the choice and the name is the text it stands for, which later arrives as "PrefName".
    if (key.stepNumber > 0)
      items.push_back({key.stepNumber, key.name});
  }
  return items;
}

// Shared end of all four entry points. It passes the calling environment and the parameters to
// configureImp, and unlike the other functions of this family it does not hand over the session.
ucstring runConfigure(FamilyCall &call) {
  return configureImp(call.environment, call.parameters, &call.result);
}

// A step without a chosen key names none; configureImp would take an empty name for a key.
ucstring runWithChosenKey(FamilyCall &call, const char *option, const char *noKeyError) {
  HLXVariableList::const_iterator key;
  // A missing "PrefName" and an empty one get the same error. The check comes before "Option" is
  // added, so a refused call leaves the parameters unchanged and never reaches configureImp.
  if (!call.parameters.variableWithName("PrefName"_uc, &key) ||
      key->variableAsString(lineEndingCR).empty())
    return ucstringFromUTF8CStr(noKeyError);
  // The two steps have no "Option" parameter of their own, so the fixed word is added here and the
  // call then looks like one made through the function. The iterator key is not used after this
  // line, as adding a variable could invalidate it.
  call.parameters.addStringVariable("Option"_uc, ucstringFromUTF8CStr(option), false);
  return runConfigure(call);
}

// The function takes the option, the key and the value as plain texts in this order and goes to
// configureImp without the key check of the steps. The descriptor is built on the first call and
// lives until the program ends, so the returned reference stays valid.
const FamilyCallback &configureFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "Configure",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Option", "PrefName", "PrefValue"},
                                       .implementation = runConfigure};
  return callback;
}

// The first parameter is a list choice, so its place in parameterNames is null and the entry in
// listChoices with position 0 names it "PrefName". Choosing the item of some key K with the value
// V thus ends in configureImp as Option "Set", PrefName K and PrefValue V. The two positions must
// stay in step if a parameter is inserted.
const FamilyCallback &setConfigureOptionScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Set Configure Option",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr, "PrefValue"},
                                       .listChoices = {{.position = 0,
                                                        .parameterName = "PrefName",
                                                        .defaultText = "",
                                                        .items = optionKeyItems()}},
                                       .implementation = [](FamilyCall &call) {
                                         return runWithChosenKey(
                                             call, "Set", "You must select an option to set.");
                                       }};
  return callback;
}

// Same key list as the Set step, but without a "PrefValue", since reading needs the key alone. The
// empty defaultText stands for no choice and is what runWithChosenKey turns into the error. As the
// descriptor is static, optionKeyItems() runs once for it, at its first use.
const FamilyCallback &getConfigureOptionScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Get Configure Option",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr},
                                       .listChoices = {{.position = 0,
                                                        .parameterName = "PrefName",
                                                        .defaultText = "",
                                                        .items = optionKeyItems()}},
                                       .implementation = [](FamilyCall &call) {
                                         return runWithChosenKey(
                                             call, "Get", "You must select an option to get.");
                                       }};
  return callback;
}

// No choice, or one outside the list, opens the dialog at its first tab.
const FamilyCallback &showConfigureDialogScriptStep() {
  // The text of the chosen item is handed on as "Option", so choice 7 arrives as "Attach/Images".
  // The texts are therefore values that configureImp receives and not just labels, and changing
  // one changes the call. runConfigure is used directly, without a check for an empty choice,
  // because an empty option is allowed here.
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Show Configure Dialog",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {nullptr},
                                       .listChoices = {{.position = 0,
                                                        .parameterName = "Option",
                                                        .defaultText = "",
                                                        .items = {{1, "Basics"},
                                                                  {2, "Head/Foot"},
                                                                  {3, "Text Header"},
                                                                  {4, "Text Footer"},
                                                                  {5, "HTML Header"},
                                                                  {6, "HTML Footer"},
                                                                  {7, "Attach/Images"},
                                                                  {8, "Attachments"},
                                                                  {9, "Inline Images"},
                                                                  {10, "Extras"},
                                                                  {11, "Email Headers"},
                                                                  {12, "Content-Types"},
                                                                  {13, "Authentication"},
                                                                  {14, "After Send"},
                                                                  {15, "Advanced"},
                                                                  {16, "About"}}}},
                                       .implementation = runConfigure};
  return callback;
}

} // namespace

// The numeric id is left unnamed and unused in these four callbacks; what runs is decided by the
// descriptor each one passes on.
tbx::errcode ConfigureFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(configureFunction(), environment, parameters, result);
}

tbx::errcode SetConfigureOptionScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                  const tbx::DataVect &parameters,
                                                  tbx::Data &result) {
  return runFamilyCallback(setConfigureOptionScriptStep(), environment, parameters, result);
}

tbx::errcode GetConfigureOptionScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                  const tbx::DataVect &parameters,
                                                  tbx::Data &result) {
  return runFamilyCallback(getConfigureOptionScriptStep(), environment, parameters, result);
}

// Takes the same route as the Set and Get steps, but its descriptor supplies "Option" from the
// list where theirs supply "PrefName".
tbx::errcode ShowConfigureDialogScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                   const tbx::DataVect &parameters,
                                                   tbx::Data &result) {
  return runFamilyCallback(showConfigureDialogScriptStep(), environment, parameters, result);
}
