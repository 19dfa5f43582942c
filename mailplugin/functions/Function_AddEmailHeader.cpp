// Mailvane_AddEmailHeader: extra header lines, all of a call or none.
#include "mailplugin/functions/Function_AddEmailHeader.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Takes header lines from a calculation or a script step and adds them to the session's message.
// Both callbacks hand their descriptor to runFamilyCallback, and both descriptors name
// runAddEmailHeader, which passes the call on to addEmailHeaderImp. There the lines are checked
// one after another and rewritten in place as name=value by storedHeader. The message gets the
// list after the last line has passed, so an error on the way leaves its headers as they were.
ucstring runAddEmailHeader(FamilyCall &call) {
  return addEmailHeaderImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &addEmailHeaderFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "AddEmailHeader",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Header"},
                                       .implementationName = "addEmailHeaderImp",
                                       .implementation = runAddEmailHeader};
  return callback;
}

const FamilyCallback &addEmailHeaderScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Add Email Header",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Header"},
                                       .implementationName = "addEmailHeaderImp",
                                       .implementation = runAddEmailHeader};
  return callback;
}

// Headers the message writes from its own settings.
bool isReservedHeader(const ucstring &name) {
  // The comparison ignores case by raising the name to upper case, so "Reply-To" meets "REPLY-TO".
  // A new entry in the list must be in upper case or it can never match, and the error text in
  // storedHeader names the same headers.
  const ucstring upper = stringUpperCase(name);
  for (const char *reserved :
       {"TO", "FROM", "SUBJECT", "DATE", "MESSAGE-ID", "CC", "BCC", "CONTENT-TYPE",
        "CONTENT-TRANSFER-ENCODING", "X-PRIORITY", "REPLY-TO"}) {
    if (upper == ucstringFromUTF8CStr(reserved))
      return true;
  }
  return false;
}

// The entry as name=value, or an error text.
ucstring storedHeader(const ucstring &entry, ucstring *stored) {
  // The name ends at the first space, colon or equals sign. "X-Tag : abc" gives end 5 and
  // separator 6, and is stored as "X-Tag=abc". Later separators belong to the value: "X-Tag: a=b"
  // becomes "X-Tag=a=b".
  const size_t end = entry.find_first_of(" :="_uc);
  // A name needs at least two characters; "X: abc" has end 1 and is refused, as is an entry with
  // no separator at all.
  if (end == ucstring::npos || end < 2)
    return "Could not find Email Header Name in '"_uc + entry + "'"_uc;
  const ucstring name = entry.substr(0, end);
  // Spaces may stand between name and separator, but nothing else: in "My Tag: abc" the name is
  // "My" and the next character is "T", so the colon error is returned.
  const size_t separator = entry.find_first_not_of(u' ', end);
  if (separator == ucstring::npos || (entry[separator] != u':' && entry[separator] != u'='))
    return "Could not find a Colon (':') after the Email Header Name in '"_uc + entry + "'"_uc;
  if (isReservedHeader(name))
    return ucstringFromUTF8CStr(
        "You cannot change any of the following Email Headers with this function: "
        "To, From, Subject, Date, Message-ID, CC, BCC, Content-Type, "
        "Content-Transfer-Encoding, X-Priority, or Reply-To. Please use the other "
        "plug-in functions to set those values.");
  *stored = name + "="_uc + stringTrimLeft(entry.substr(separator + 1));
  return ucstring();
}

} // namespace

ucstring addEmailHeaderImp(PluginVariables *session, const HLXVariableArray &parameters,
                           HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  ucstringlist entries = parameterLines(parameters, "Header");
  if (stringlistIsBlank(entries))
    return "You must specify the Header[s] you want to add ('Headers[s]' parameter)."_uc;

  // The loop takes entries by reference because storedHeader writes the name=value form back into
  // the list. Blank lines are passed over without an error.
  for (ucstring &entry : entries) {
    const ucstring trimmed = stringTrim(entry);
    if (trimmed.empty())
      continue;
    error = storedHeader(trimmed, &entry);
    if (!error.empty())
      return error;
  }
  // This must stay after the loop: an earlier call would leave some headers added when a later
  // line fails.
  message->addToExtraHeaders(entries);
  // The heading goes in after the hand-over, so it shows in the result and is not passed to the
  // message as a header.
  entries.insert(entries.begin(), "Email Headers Added:"_uc);
  setListResult(result, entries);
  return ucstring();
}

tbx::errcode AddEmailHeaderFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(addEmailHeaderFunction(), environment, parameters, result);
}

tbx::errcode AddEmailHeaderScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                              const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(addEmailHeaderScriptStep(), environment, parameters, result);
}
