// Mailvane_SetReplyTo: replaces the message's Reply-To addresses.
#include "mailplugin/functions/Function_SetReplyTo.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/EmailAddressCleaning.h"

namespace {

// Replaces the whole Reply-To list with the addresses that survive cleaning and reports both the
// kept and the refused ones. The function and the step differ in kind and name and share this
// runner, which leads to setReplyToImp. Refused addresses show up in the result only; the returned
// error is kept for a session without a message.
ucstring runSetReplyTo(FamilyCall &call) {
  return setReplyToImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setReplyToFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetReply-To",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"ReplyTo"},
                                       .implementationName = "setReplyToImp",
                                       .implementation = runSetReplyTo};
  return callback;
}

const FamilyCallback &setReplyToScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Set Reply-To",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"ReplyTo"},
                                       .implementationName = "setReplyToImp",
                                       .implementation = runSetReplyTo};
  return callback;
}

} // namespace

ucstring setReplyToImp(PluginVariables *session, const HLXVariableArray &parameters,
                       HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  ucstringlist entries = parameterLines(parameters, "ReplyTo");
  // Clearing comes before the entries are judged, so the old addresses are gone even when every
  // new one is refused.
  message->clearReplyTos();
  if (stringlistIsBlank(entries)) {
    setTextResult(result, "Reply-To Cleared."_uc);
    return ucstring();
  }

  // Smart quotes are replaced before cleaning, so the cleaner receives the entries with plain
  // quotes.
  replaceSmartQuotes(&entries);
  ucstringlist valid;
  ucstringlist invalid;
  // Either list can come back empty, which gives the outcomes handled below.
  cleanEmailAddresses(entries, &valid, &invalid);
  ucstringlist report;
  if (!valid.empty()) {
    // One bad entry does not block the others: with one valid and one invalid address, the valid
    // one is stored and the report has a section for each.
    message->setReplyTos(valid);
    appendReportSection(&report, "Added Reply-Tos: "_uc, valid);
    if (!invalid.empty()) {
      appendReportSection(&report, "Invalid Reply-Tos:"_uc, invalid);
    }
    setListResult(result, report);
  } else if (!invalid.empty()) {
    // Nothing is stored on this path, so the list stays cleared while the report names what was
    // refused.
    appendReportSection(&report, "No valid Reply-Tos found:"_uc, invalid);
    setListResult(result, report);
  } else {
    // The input was not blank, yet cleaning found nothing valid or invalid in it; the "(2)" tells
    // this case from the blank one above.
    setTextResult(result, "Reply-To Cleared (2)."_uc);
  }
  return ucstring();
}

tbx::errcode SetReplyToFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                        const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setReplyToFunction(), environment, parameters, result);
}

tbx::errcode SetReplyToScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setReplyToScriptStep(), environment, parameters, result);
}
