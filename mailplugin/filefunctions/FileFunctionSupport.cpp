// The shared conventions of the file and folder functions.
#include "mailplugin/filefunctions/FileFunctionSupport.h"

// Reads named parameters, turns path texts into tested references, writes typed results and traces
// calls for the file and folder functions. An operation usually starts with parseRequiredItem,
// which chains textParameter, parseExistingItem and fileFunctionItem and answers the first refusal
// as text. An empty text means success throughout, so a caller must stop on a non-empty one before
// it uses the reference or sets a result. The trace passes that text through unchanged.
const char *const kFileFunctionSourceName = "Plugin_FileMain";

ucstring fileFunctionText(const char *message) {
  return ucstringFromUTF8CStr(message, false);
}

// The pointer leads into the caller's array, so it must not outlive that array.
const HLXVariable *parameterNamed(const HLXVariableArray &parameters, const char *name) {
  HLXVariableList::const_iterator position;
  if (!parameters.variableWithName(fileFunctionText(name), &position))
    return nullptr;
  return &*position;
}

ucstring textParameter(const HLXVariableArray &parameters, const char *name) {
  const HLXVariable *value = parameterNamed(parameters, name);
  return value == nullptr ? ucstring() : value->variableAsString(lineEndingCR);
}

bool booleanParameter(const HLXVariableArray &parameters, const char *name) {
  const HLXVariable *value = parameterNamed(parameters, name);
  return value != nullptr && value->variableAsBoolean();
}

// The default stands in only for an absent parameter; one that is present goes through
// variableAsInteger, even when its text is empty.
int64_t integerParameter(const HLXVariableArray &parameters, const char *name,
                         int64_t defaultValue) {
  const HLXVariable *value = parameterNamed(parameters, name);
  return value == nullptr ? defaultValue : value->variableAsInteger();
}

// Both flags start false, so a valid reference that sets neither counts as missing.
FileFunctionItem fileFunctionItem(const HLXFileRef &reference) {
  bool isFolder = false;
  bool isFile = false;
  if (!reference.isValid(&isFolder, &isFile))
    return FileFunctionItem::invalid;
  if (isFolder)
    return FileFunctionItem::folder;
  return isFile ? FileFunctionItem::file : FileFunctionItem::missing;
}

ucstring parseExistingItem(const ucstring &path, HLXFileRef *reference, bool wantFolder,
                           const ExistingItemMessages &messages) {
  // A text that cannot be parsed leaves the reference undefined, which the test below refuses
  // with the operation's own message.
  reference->parsePath(path);
  switch (fileFunctionItem(*reference)) {
  case FileFunctionItem::invalid:
    return fileFunctionText(messages.invalid);
  case FileFunctionItem::folder:
    return wantFolder ? ucstring() : fileFunctionText(messages.wrongKind);
  case FileFunctionItem::file:
    return wantFolder ? fileFunctionText(messages.wrongKind) : ucstring();
  case FileFunctionItem::missing:
    break;
  }
  return fileFunctionText(messages.missing);
}

// An empty path is refused before any parsing, so the reference then stays as the caller passed
// it.
ucstring parseRequiredItem(const HLXVariableArray &parameters, const char *name,
                           const RequiredItemMessages &messages, bool wantFolder,
                           HLXFileRef *reference) {
  const ucstring path = textParameter(parameters, name);
  if (path.empty())
    return fileFunctionText(messages.required);
  return parseExistingItem(path, reference, wantFolder, messages.item);
}

ucstring fullPath(const HLXFileRef &reference) {
  return reference.pathAsString(pathStylePOSIX, true);
}

void setStringResult(HLXVariable *result, const ucstring &text) {
  result->clear(false);
  result->setType(varTypeString);
  result->mutableStringValue() = text;
}

void setIntegerResult(HLXVariable *result, int64_t value) {
  result->clear(false);
  result->setType(varTypeInteger);
  result->_setIntegerValue(value);
}

// Nothing here checks the digits: the caller must pass a text that is already a decimal number.
void setFloatStringResult(HLXVariable *result, const ucstring &decimalText) {
  result->clear(false);
  result->setType(varTypeFloatString);
  result->mutableStringValue() = decimalText;
}

void setTimestampResult(HLXVariable *result, const HLXDateTime &moment) {
  result->clear(false);
  result->setType(varTypeTimestamp);
  result->mutableTimestampValue().setDateTime(moment);
}

// The mode is read once, here; finish and output test only the scope, so switching debug on during
// a call does not start a trace halfway.
FileFunctionTrace::FileFunctionTrace(uint32_t line, const char *operation) {
  if (debugMode() != debugModeOff)
    scope_.emplace(kFileFunctionSourceName, line, operation);
}

// Answers the very reference it was given, so a caller that passes a temporary, as
// tracedImplementation does, must copy the text within the same statement.
const ucstring &FileFunctionTrace::finish(uint32_t line, const ucstring &error,
                                          const HLXVariable *result) {
  if (!scope_)
    return error;
  if (!error.empty())
    scope_->output(line, error);
  else if (result != nullptr)
    scope_->output(line, result->variableAsString(lineEndingCR));
  return error;
}

void FileFunctionTrace::output(uint32_t line, const ucstring &text) {
  if (scope_)
    scope_->output(line, text);
}
