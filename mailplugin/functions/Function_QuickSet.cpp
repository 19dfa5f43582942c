// Mailvane_QuickSet: the common parts of a message in one call, stored as typed; what cannot go
// into a header line as it stands is refused when the message is sent.
#include "mailplugin/functions/Function_QuickSet.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// The parameter turned into its lines in place; null when it is absent.
const ucstringlist *linesOf(HLXVariableArray &parameters, const char *name) {
  HLXVariableList::iterator position;
  // Found by name and not by position, so the caller can tell a parameter that was not given
  // (null) from one that was given but is empty.
  if (!parameters.mutableVariableWithName(ucstringFromUTF8CStr(name), &position))
    return nullptr;
  // The conversion changes the parameter itself, and the pointer returned leads into that same
  // variable. It stays good only while the parameter array is neither changed nor destroyed.
  position->coerceToType(varTypeList);
  return &position->listValue();
}

ucstring runQuickSet(FamilyCall &call) {
  return quickSetImp(call.session, call.parameters, &call.result);
}

// One list serves both descriptors, so the names that quickSetImp looks up cannot drift apart
// between function and step. At namespace scope the array behind the list lasts for the whole run,
// as the static descriptors need.
constexpr std::initializer_list<const char *> kParameterNames = {"From", "To", "Subject", "Body"};

const FamilyCallback &quickSetFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "QuickSet",
                                       .sourceFile = __FILE__,
                                       .parameterNames = kParameterNames,
                                       .implementationName = "quickSetImp",
                                       .implementation = runQuickSet};
  return callback;
}

const FamilyCallback &quickSetScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Quick Set",
                                       .sourceFile = __FILE__,
                                       .parameterNames = kParameterNames,
                                       .implementationName = "quickSetImp",
                                       .implementation = runQuickSet};
  return callback;
}

} // namespace

// Handles the four parts independently and in a fixed order: a part that is not given leaves the
// message's value alone and adds nothing to the report. Each report entry is read back from the
// message after storing, so it shows what the message holds and not merely what was passed in.
ucstring quickSetImp(PluginVariables *session, HLXVariableArray &parameters, HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  // A null message comes with the reason already written to error by messageOfSession, so that
  // text is the answer.
  if (message == nullptr)
    return error;

  const ucstring lineBreak = "\r"_uc;
  ucstring report;
  if (hasParameter(parameters, "From")) {
    // The sender is trimmed before it is stored; the subject below is passed on with its blanks.
    message->setFrom(stringTrim(parameterText(parameters, "From")));
    report = "From set to: "_uc + message->getFrom();
  }
  // Only an absent "To" is skipped. One that is present but empty still reaches setRecipients with
  // whatever lines the conversion gave.
  if (const ucstringlist *tos = linesOf(parameters, "To")) {
    message->setRecipients(recipientTo, *tos);
    // The report puts all To entries on one line with commas between them: two recipients A and B
    // read "Tos set to: A,B".
    report += lineBreak + "Tos set to: "_uc +
              stringlistJoinWithChar(message->getRecipients(recipientTo), u',');
  }
  if (hasParameter(parameters, "Subject")) {
    message->setSubject(parameterText(parameters, "Subject"));
    report += lineBreak + "Subject set to: "_uc + message->getSubject();
  }
  if (const ucstringlist *body = linesOf(parameters, "Body")) {
    message->setContent(contentTypeText, contentPartBody, *body);
    // The stored body is fetched again for the report; if the message returns no list for it, the
    // entry is left out and the call still succeeds.
    if (const ucstringlist *stored = message->getMutableContent(contentTypeText, contentPartBody))
      report += lineBreak + "Body set to:"_uc + lineBreak +
                stringlistJoinWithLineEnding(*stored, lineEndingCR);
  }
  setTextResult(result, report);
  return ucstring();
}

tbx::errcode QuickSetFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                      const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(quickSetFunction(), environment, parameters, result);
}

tbx::errcode QuickSetScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(quickSetScriptStep(), environment, parameters, result);
}
