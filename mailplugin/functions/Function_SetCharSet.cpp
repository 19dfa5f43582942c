// Mailvane_SetCharSet and its step, whose list offers the 25 character sets by number.
#include "mailplugin/functions/Function_SetCharSet.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Sets the character set of the session's message from a name, or applies the one in the
// preferences when the name is empty. The function takes the name as an argument and the step
// takes it from a numbered list; their declarations share this adapter, so setCharSetImp reads a
// CharSet text in either case. It needs a message first, and on success it reports the outcome as
// text.
ucstring runSetCharSet(FamilyCall &call) {
  return setCharSetImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setCharSetFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetCharSet",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"CharSet"},
                                       .implementationName = "setCharSetImp",
                                       .implementation = runSetCharSet};
  return callback;
}

// The step's list numbers, in the order the list shows them, with the names they stand for.
const FamilyCallback &setCharacterSetScriptStep() {
  // The list supplies the step's one parameter, at position 0, so parameterNames is left out. The
  // numbers are places in the list and reach the implementation as names: 10 arrives as
  // ISO-8859-15.
  static const FamilyCallback callback{
      .kind = CallbackKind::scriptStep,
      .name = "Set Character Set",
      .sourceFile = __FILE__,
      .listChoices = {{.position = 0,
                       .parameterName = "CharSet",
                       .defaultText = "UCS-2",
                       .items = {{1, "UCS-2"},          {2, "UTF-8"},         {3, "ISO-8859-1"},
                                 {4, "ISO-8859-2"},     {5, "ISO-8859-3"},    {6, "ISO-8859-4"},
                                 {7, "ISO-8859-5"},     {8, "ISO-8859-6"},    {9, "ISO-8859-9"},
                                 {10, "ISO-8859-15"},   {11, "ISO-2022-JP"},  {12, "MacRoman"},
                                 {13, "MacCentEurope"}, {14, "Windows-1250"}, {15, "Windows-1251"},
                                 {16, "Windows-1252"},  {17, "Windows-1253"}, {18, "Windows-1254"},
                                 {19, "Windows-1255"},  {20, "Windows-1256"}, {21, "Windows-1257"},
                                 {22, "Big5"},          {23, "GB2312"},       {24, "KOI8-R"},
                                 {25, "KS-C-5601-1987"}}}},
      .implementationName = "setCharSetImp",
      .implementation = runSetCharSet};
  return callback;
}

} // namespace

ucstring setCharSetImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  // Trimmed first, so a name of blanks alone counts as empty and selects the preference.
  const ucstring name = stringTrim(parameterText(parameters, "CharSet"));
  if (!name.empty()) {
    // The message checks the name itself; its error goes back to the caller and no result text is
    // set.
    error = message->setCharSet(name);
    if (!error.empty())
      return error;
    // The name is read back from the message, so the report shows the name of the stored set,
    // which may differ from the caller's spelling.
    setTextResult(result, "CharSet set to: "_uc +
                              ucstringFromUTF8String(stringFromCharSet(message->getCharSet())));
    return ucstring();
  }

  // The preference is set as it stands: a name it does not know leaves the message unset, which
  // the writer then reads as the preference again.
  {
    // The block ends the scope as soon as the preference has been read; the store and the error
    // text are used while it is still alive.
    const ScopedPreferences preferences("Mailvane_SetCharSet");
    if (preferences.store() == nullptr)
      return preferences.error();
    message->setCharSet(preferences.store()->stringPref("CharSet"_uc));
  }
  setTextResult(result, "CharSet Cleared. (Using Default CharSet from Configuration Dialog.)"_uc);
  return ucstring();
}

tbx::errcode SetCharSetFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setCharSetFunction(), environment, parameters, result);
}

tbx::errcode SetCharacterSetScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                               const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setCharacterSetScriptStep(), environment, parameters, result);
}
