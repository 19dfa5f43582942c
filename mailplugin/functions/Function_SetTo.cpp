// Mailvane_SetTo and the "Mailvane Add Recipient" step, and the implementation all recipient
// members share.
#include "mailplugin/functions/Function_SetTo.h"

#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/EmailAddressCleaning.h"

namespace {

// Fills one recipient list of the session's message, whichever callback starts the call. Each
// callback hands its static declaration to runFamilyCallback, and runAddRecipient passes the
// call's session, parameters and result on to addRecipientImp. The list to fill arrives as the
// variable "Type": a fixed value for the function, the caller's first parameter for the step.
// Refused addresses are reported in the result text; the returned text carries an error only when
// the session yields no message.
ucstring runAddRecipient(FamilyCall &call) {
  return addRecipientImp(call.session, call.parameters, &call.result);
}

// Gives the plural used in the report texts; a type outside the three lists yields an empty name,
// not an error.
const char *listName(int64_t type) {
  switch (type) {
  case recipientTo:
    return "Tos";
  case recipientCC:
    return "CCs";
  case recipientBCC:
    return "BCCs";
  default:
    return "";
  }
}

const FamilyCallback &setToFunction() {
  static const FamilyCallback callback = recipientFunction("SetTo", recipientTo);
  return callback;
}

// The step's Type list numbers are the recipient types themselves.
const FamilyCallback &addRecipientScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Recipient",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Type", "Recipients"},
                                       .implementationName = "addRecipientImp",
                                       .implementation = runAddRecipient};
  return callback;
}

} // namespace

// Callers of these functions pass no type: it is added as the fixed "Type", so addRecipientImp
// reads functions and step alike.
FamilyCallback recipientFunction(const char *name, int64_t type) {
  return FamilyCallback{.kind = CallbackKind::function,
                        .name = name,
                        .sourceFile = __FILE__,
                        .parameterNames = {"Recipients", "Append"},
                        .fixedValues = {{"Type", type}},
                        .implementationName = "addRecipientImp",
                        .implementation = runAddRecipient};
}

ucstring addRecipientImp(PluginVariables *session, const HLXVariableArray &parameters,
                         HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  ucstringlist entries = parameterLines(parameters, "Recipients");
  HLXVariableList::const_iterator position;
  int64_t type = recipientTo;
  if (parameters.variableWithName("Type"_uc, &position))
    type = position->variableAsInteger();
  // From here on recipientAll means To, so clearing, adding and the report concern the same list.
  if (type == recipientAll)
    type = recipientTo;
  const bool append = parameterFlag(parameters, "Append");
  const SMTPRecipientType recipientType = static_cast<SMTPRecipientType>(type);

  // The list is emptied before the entries are looked at, so without Append a call with only
  // invalid addresses leaves it empty.
  if (!append)
    message->clearRecipients(recipientType);
  const ucstring name = ucstringFromUTF8CStr(listName(type));
  if (stringlistIsBlank(entries)) {
    setTextResult(result, append ? "Nothing to Append."_uc : name + " Cleared."_uc);
    return ucstring();
  }

  replaceSmartQuotes(&entries);
  ucstringlist valid;
  ucstringlist invalid;
  cleanEmailAddresses(entries, &valid, &invalid);
  ucstringlist report;
  // One good and one bad To address give an "Added Tos:" section followed by an "Invalid Tos:"
  // section in the same result.
  if (!valid.empty()) {
    message->addToRecipients(recipientType, valid);
    appendReportSection(&report, "Added "_uc + name + ":"_uc, valid);
    if (!invalid.empty()) {
      appendReportSection(&report, "Invalid "_uc + name + ":"_uc, invalid);
    }
    setListResult(result, report);
  } else if (!invalid.empty()) {
    appendReportSection(&report, "No valid "_uc + name + " found:"_uc, invalid);
    setListResult(result, report);
  } else {
    // Reached when the entries were not blank but cleaning gave neither valid nor invalid
    // addresses; the "(2)" tells this outcome from the blank input above.
    message->clearRecipients(recipientType);
    setTextResult(result, name + " Cleared (2)."_uc);
  }
  return ucstring();
}

tbx::errcode SetToFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setToFunction(), environment, parameters, result);
}

tbx::errcode AddRecipientScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(addRecipientScriptStep(), environment, parameters, result);
}
