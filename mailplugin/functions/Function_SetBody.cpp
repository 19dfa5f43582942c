// Mailvane_SetBody and the "Mailvane Add Body" step, and the implementation all body members
// share.
#include "mailplugin/functions/Function_SetBody.h"

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/stringlistFiles.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Fills or clears one block of the message, chosen by Type (text or HTML) and Location (body,
// header or footer). setBodyImp reads the parameters by name, gathers the lines through
// contentLines, and then clears, adds or does both. The callbacks differ in the declaration they
// pass to runFamilyCallback: bodyFunction fixes the location for the function forms, while the
// step takes it as a parameter.
ucstring runSetBody(FamilyCall &call) {
  return setBodyImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setBodyFunction() {
  static const FamilyCallback callback = bodyFunction("SetBody", 1);
  return callback;
}

// The step's Location and character-set numbers are already what the implementation reads; only
// its Type list becomes a word. It has no Append: every run replaces.
const FamilyCallback &addBodyScriptStep() {
  static const FamilyCallback callback{
      .kind = CallbackKind::scriptStep,
      .name = "Add Body",
      .sourceFile = __FILE__,
      .parameterNames = {nullptr, "Location", "Content", "From File", "FileCharSet"},
      .listChoices = {{.position = 0,
                       .parameterName = "Type",
                       .defaultText = "Text",
                       .items = {{1, "Text"}, {2, "HTML"}}}},
      .implementationName = "setBodyImp",
      .implementation = runSetBody};
  return callback;
}

// The lines of the content, from the value itself or from the file it names.
ucstring contentLines(const HLXVariable &content, bool fromFile, StringCharSet charSet,
                      ucstringlist *lines) {
  // Content given directly ignores the character set; otherwise the value is the path of a file
  // that must exist.
  if (!fromFile) {
    content.copyVariableToList(lines);
    return ucstring();
  }
  HLXFileRef file;
  file.parsePath(content.variableAsString(lineEndingCR));
  if (!file.fileExists())
    return "File does not exist: "_uc + file.errorString();
  return stringlistLoadFromFile(lines, file, charSet);
}

// SMTPContentPart indexes the word table, so the order of its values and of these words must
// agree: 1 is Header, 2 is Footer.
ucstring label(SMTPContentType type, SMTPContentPart part) {
  static const char *const kParts[] = {"Body", "Header", "Footer"};
  return ucstringFromUTF8CStr(type == contentTypeHTML ? "HTML " : "Text ") +
         ucstringFromUTF8CStr(kParts[part]);
}

} // namespace

// Location is a fixed value and not one of the caller's arguments, yet setBodyImp looks it up by
// name like the others. The declaration is returned by value, so a caller can adjust its copy, as
// SetBodyWithFile does with the source file and the implementation.
FamilyCallback bodyFunction(const char *name, int64_t location) {
  return FamilyCallback{.kind = CallbackKind::function,
                        .name = name,
                        .sourceFile = __FILE__,
                        .parameterNames = {"Content", "Type", "Append"},
                        .fixedValues = {{"Location", location}},
                        .implementationName = "setBodyImp",
                        .implementation = runSetBody};
}

ucstring setBodyImp(PluginVariables *session, const HLXVariableArray &parameters,
                    HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  HLXVariableList::const_iterator position;
  const bool fromFile = parameterFlag(parameters, "From File");
  StringCharSet charSet = charSetUTF8;
  // The parameter holds the code plus one, which leaves 0 free to mean not given: 3 selects code
  // 2, while 0 or a missing parameter keeps UTF-8.
  if (parameters.variableWithName("FileCharSet"_uc, &position) &&
      position->variableAsInteger() != 0)
    charSet = static_cast<StringCharSet>(position->variableAsInteger() - 1);

  // Everything that can fail comes before the message is touched.
  ucstringlist lines;
  // Without Content the list stays empty, so a replacing run just clears the block.
  if (parameters.variableWithName("Content"_uc, &position)) {
    error = contentLines(*position, fromFile, charSet, &lines);
    if (!error.empty())
      return error;
  }

  const SMTPContentType type = stringNormalize(parameterText(parameters, "Type")) == "HTML"_uc
                                   ? contentTypeHTML
                                   : contentTypeText;
  const bool append = parameterFlag(parameters, "Append");
  int64_t location = 0;
  if (parameters.variableWithName("Location"_uc, &position))
    location = position->variableAsInteger();
  // Location 2 becomes part 1 (header) and 3 becomes part 2 (footer); 1, a missing value or one
  // out of range such as 7 means the body.
  const SMTPContentPart part =
      location >= 2 && location <= 3 ? static_cast<SMTPContentPart>(location - 1) : contentPartBody;

  if (!append)
    message->clearContent(type, part);
  // Blank content is no error: a replacing run has done its work with the clearing, and an
  // appending run changes nothing.
  if (stringlistIsBlank(lines)) {
    setTextResult(result, append ? "No Content to Append"_uc : label(type, part) + " Cleared."_uc);
    return ucstring();
  }
  message->addToContent(type, part, lines);
  setTextResult(result, "Added Content to "_uc + label(type, part) + "."_uc);
  return ucstring();
}

tbx::errcode SetBodyFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setBodyFunction(), environment, parameters, result);
}

tbx::errcode AddBodyScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                       const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(addBodyScriptStep(), environment, parameters, result);
}
