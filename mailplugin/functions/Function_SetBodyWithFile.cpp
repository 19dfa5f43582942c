// Mailvane_SetBodyWithFile: its fourth parameter names the file's character set, resolved before
// anything else so that an unknown name leaves the message untouched.
#include "mailplugin/functions/Function_SetBodyWithFile.h"

#include "mailplugin/functions/Function_SetBody.h"
#include "mailplugin/text/CharacterSets.h"

namespace {

constexpr uint64_t kCharacterSetPosition = 3;

// The file's character set from the fourth parameter: UTF-8 when it is absent or empty.
ucstring fileCharacterSet(const FamilyCall &call, StringCharSet *charSet) {
  *charSet = charSetUTF8;
  HLXVariableList::const_iterator position;
  if (!call.parameters.variableAtIndex(kCharacterSetPosition, &position))
    return ucstring();
  const ucstring name = position->variableAsString(lineEndingCR);
  if (name.empty())
    return ucstring();
  *charSet = stringToCharSet(ucstringToLowBytes(name));
  if (*charSet == charSetNone)
    return ucstringFromUTF8CStr("Unknown character set: ") + name;
  return ucstring();
}

ucstring checkCharacterSet(FamilyCall &call) {
  StringCharSet charSet;
  return fileCharacterSet(call, &charSet);
}

// Adds the checked character set after the positional names, as the code plus one.
ucstring runSetBodyWithFile(FamilyCall &call) {
  StringCharSet charSet;
  fileCharacterSet(call, &charSet);
  call.parameters.addIntegerVariable(ucstringFromUTF8CStr("FileCharSet"), charSet + 1, false);
  return setBodyImp(call.session, call.parameters, &call.result);
}

FamilyCallback withFileFunction() {
  FamilyCallback callback = bodyFunction("SetBodyWithFile", 1);
  callback.sourceFile = __FILE__;
  callback.fixedValues.push_back({"From File", 1});
  callback.implementation = runSetBodyWithFile;
  callback.beforeNaming = checkCharacterSet;
  return callback;
}

const FamilyCallback &setBodyWithFileFunction() {
  static const FamilyCallback callback = withFileFunction();
  return callback;
}

} // namespace

tbx::errcode SetBodyWithFileFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                             const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setBodyWithFileFunction(), environment, parameters, result);
}
