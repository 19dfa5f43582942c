// Test doubles of the function family: callbacks of the real frame around implementations that
// show what the frame hands them, registered with the in-process host under the plug-in's id.
#pragma once

#include <string>

#include "host/sdk/TbWrapper.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionConnectionSettings.h"
#include "tests/mailplugin/functions/MessageDouble.h"
#include "tests/mailplugin/support/TestText.h"

namespace tbx_test {

// Every named parameter as "name=value", in array order, as a list result.
inline ucstring listNamedParameters(FamilyCall &call) {
  // Setting the type is what counts as giving a result, so it comes before the loop. With nothing
  // to list the answer is then an empty text, as for Test_Refusing called without arguments, and
  // not the frame's complaint about a missing result.
  call.result.setType(varTypeList);
  for (const HLXVariable &variable : call.parameters.variableArray()) {
    // Values without a name are left out. Test_Names("a"; 2; "extra"; "more") therefore lists
    // First, Second and the fixed Type, and nothing for the last two arguments.
    if (!variable.name().empty())
      call.result.mutableListValue().push_back(variable.name() + u("=") +
                                               variable.variableAsString(lineEndingCR));
  }
  // An empty return means success. Other text is taken as an error message, which the frame puts
  // behind the callback's prefix, as kFailingStep shows.
  return ucstring();
}

// The session's own connection settings, the password as the hex of its transport bytes.
inline ucstring showSessionSettings(FamilyCall &call) {
  const SessionConnectionSettings settings = sessionConnectionSettings(*call.session);
  std::string hex;
  // The loop variable is unsigned so that bytes from 0x80 up give a valid index: 0xE9 >> 4 is 14,
  // hence "e9". A negative char would index before the digits.
  for (unsigned char byte : settings.password) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  call.result.setType(varTypeList);
  // Host and port have to stay next to each other in this order, because the lock time-out test
  // searches for "host=before.test\rport=-1\r" as one piece.
  for (const std::string &line :
       {"host=" + settings.host, "port=" + std::to_string(settings.port),
        "preferences=" + std::to_string(settings.usePreferences),
        "type=" + std::to_string(settings.authenticationType), "user=" + settings.username,
        "password=" + hex, "tls=" + std::to_string(settings.tlsType)})
    call.result.mutableListValue().push_back(u(line));
  return ucstring();
}

// The fixed value comes after the parameters of the call and is there even without them: no
// arguments answer "Type=3", one argument "a" answers "First=a\rType=3".
inline const FamilyCallback kNamesFunction{.name = "Names",
                                           .parameterNames = {"First", "Second"},
                                           .fixedValues = {{"Type", 3}},
                                           .implementation = listNamedParameters};
// Position 0 has no name of its own because its number is translated by listChoices. The text is
// added behind the named parameters, so 2 and "t" list as "Text=t\rChoice=Two". A number outside
// the items, or no parameter at all, gives "Nothing".
inline const FamilyCallback kChoiceStep{.kind = CallbackKind::scriptStep,
                                        .name = "Choice",
                                        .parameterNames = {nullptr, "Text"},
                                        .listChoices = {{.position = 0,
                                                         .parameterName = "Choice",
                                                         .defaultText = "Nothing",
                                                         .items = {{1, "One"}, {2, "Two"}}}},
                                        .implementation = listNamedParameters};
// Reports success without touching the result, which makes the frame answer "ERROR: Plugin
// Function did not set a result."
inline const FamilyCallback kNoResultFunction{
    .name = "NoResult", .implementation = [](FamilyCall &) { return ucstring(); }};
// Copies the implementation out of kNoResultFunction, so that object has to be defined above this
// one.
inline const FamilyCallback kNoResultStep{.kind = CallbackKind::scriptStep,
                                          .name = "No Result",
                                          .implementation = kNoResultFunction.implementation};
inline const FamilyCallback kEmptyTextFunction{.name = "EmptyText",
                                               .implementation = [](FamilyCall &call) {
                                                 // Only the type is set, no text. This is the
                                                 // counterpart of kNoResultFunction: an empty text is
                                                 // a proper result and passes through without an
                                                 // error.
                                                 call.result.setType(varTypeString);
                                                 return ucstring();
                                               }};
// The debug log names the last part of sourceFile, "Function_Throwing", without the directory. The
// lambda spells out its return type because a body that only throws would be deduced as void.
inline const FamilyCallback kThrowingFunction{.name = "Throwing",
                                              .sourceFile = "functions/Function_Throwing",
                                              .implementation = [](FamilyCall &) -> ucstring {
                                                throw std::runtime_error(
                                                    "thrown below the callback");
                                              }};
// No failure code is given here, so the step shows the frame's default for a failed step, 1552.
inline const FamilyCallback kFailingStep{
    .kind = CallbackKind::scriptStep, .name = "Failing", .implementation = [](FamilyCall &) {
      return u("it failed");
    }};
// The refusal depends on the arguments as the host passed them, since parameters have no names yet
// at this point. One argument is refused; without arguments the hook returns empty text and
// listNamedParameters runs.
inline const FamilyCallback kRefusingFunction{.name = "Refusing",
                                              .implementationName = "refusingImp",
                                              .implementation = listNamedParameters,
                                              .beforeNaming = [](FamilyCall &call) {
                                                return call.hostParameters.Size() > 0
                                                           ? u("refused before naming")
                                                           : ucstring();
                                              }};
inline const FamilyCallback kWithoutListFunction{
    .name = "WithoutList",
    .parameterNames = {"First"},
    .implementation =
        [](FamilyCall &call) {
          // Answers the number of entries in the parameter list. With withoutParameterList set it
          // stays 0 even for a call with three arguments.
          call.result.setType(varTypeInteger);
          call.result._setIntegerValue(
              static_cast<int64_t>(call.parameters.variableArray().size()));
          return ucstring();
        },
    .withoutParameterList = true};
// Writes into the host's own result object and leaves call.result unset. The writesHostResult flag
// marks this as intended, so the answer is the text written here and not the missing-result error.
inline const FamilyCallback kHostResultFunction{
    .name = "HostResult",
    .implementation =
        [](FamilyCall &call) {
          tbx::TextUniquePtr text;
          text->Assign("written directly");
          tbx::LocaleUniquePtr locale(tbx::Locale::kCurrent);
          call.hostResult.SetAsText(*text, *locale, tbx::Data::kTypeText);
          return ucstring();
        },
    .writesHostResult = true};
inline const FamilyCallback kSessionFunction{.name = "Session",
                                             .implementation = showSessionSettings};

// The host's callback signature has no room for a pointer to a FamilyCallback, so the object is a
// template argument. Each double thereby gets a function address of its own to register.
template <const FamilyCallback &callback>
tbx::errcode doubleCallback(int16_t, const tbx::ExprEnv &environment,
                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(callback, environment, parameters, result);
}

// Registers the doubles as "Test_<name>" functions and "Test <name>" steps.
inline void registerFamilyDoubles() {
  tbx::QuadCharUniquePtr pluginId('H', 'L', 'X', '1');
  // One counter serves functions and steps and is raised before use: the ten functions get 9001 to
  // 9010, the three steps 9011 to 9013. A new double inserted in the middle shifts the ids behind
  // it.
  int16_t id = 9000;
  const auto function = [&](const char *name, tbx::ExternalFunctionCallback callback) {
    tbx::TextUniquePtr text;
    text->Assign(name);
    // A minimum of 0 and a maximum of -1 leave the argument count open; the tests call Test_Names
    // with none to four arguments.
    tbx::ExprEnv::RegisterExternalFunction(*pluginId, ++id, *text, *text, 0, -1, 0xFF01, callback);
  };
  const auto step = [&](const char *name, tbx::ScriptStepCallback callback) {
    tbx::TextUniquePtr text;
    text->Assign(name);
    tbx::TextUniquePtr definition;
    // The definition declares no parameters. The tests hand the step its values directly through
    // the harness.
    definition->Assign("<PluginStep></PluginStep>");
    tbx::ExprEnv::RegisterScriptStep(*pluginId, ++id, *text, *definition, *text, 0xFF007E,
                                     callback);
  };
  function("Test_Names", doubleCallback<kNamesFunction>);
  function("Test_NoResult", doubleCallback<kNoResultFunction>);
  function("Test_EmptyText", doubleCallback<kEmptyTextFunction>);
  function("Test_Throwing", doubleCallback<kThrowingFunction>);
  function("Test_Refusing", doubleCallback<kRefusingFunction>);
  function("Test_WithoutList", doubleCallback<kWithoutListFunction>);
  function("Test_HostResult", doubleCallback<kHostResultFunction>);
  function("Test_Session", doubleCallback<kSessionFunction>);
  // These two come from MessageDouble.h and give the message tests their view of what the session
  // holds.
  function("Test_Message", doubleCallback<kMessageFunction>);
  function("Test_Files", doubleCallback<kFilesFunction>);
  step("Test Choice", doubleCallback<kChoiceStep>);
  step("Test No Result", doubleCallback<kNoResultStep>);
  step("Test Failing", doubleCallback<kFailingStep>);
}

} // namespace tbx_test
