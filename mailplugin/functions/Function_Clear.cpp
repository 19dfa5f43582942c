// Mailvane_Clear: the session back to the preferences, in the parts the caller names.
#include "mailplugin/functions/Function_Clear.h"

#include <algorithm>

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/mail/MessageServices.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Resets parts of a session and reports what was reset. clearImp looks up each item in
// kConnectionWords; a hit runs the row's action on the session's own fields, and the other items
// are collected and left to the message's clear. Without items, session->clear() takes the place
// of the lookup. The names of the connection parts and the message's own answer are joined into
// one report, which becomes the result after "Cleared ".
void clearHost(PluginVariables *session) {
  session->host.clear();
}

void clearPort(PluginVariables *session) {
  // -1 lies outside the TCP port range of 0 to 65535, so it cannot be taken for a port that was
  // set.
  session->port = -1;
}

// The user name and the password go with the type: the session returns to the preferences whole.
void clearAuthentication(PluginVariables *session) {
  session->useDefaultAuthentication = true;
  session->authenticationType = 0;
  session->username.clear();
  // The characters are overwritten before clear(), because clear() just sets the length to zero
  // and may leave them in the buffer. In the other order the range would be empty and nothing
  // would be overwritten.
  std::fill(session->password.begin(), session->password.end(), 0);
  session->password.clear();
  session->tlsType = 0;
}

void clearConnection(PluginVariables *session) {
  clearHost(session);
  clearPort(session);
  clearAuthentication(session);
}

// One accepted word, the name the report shows for it, and the reset it runs. Several words may
// share a name and an action: "USERNAME" and "PASSWORD" both reset the whole login and are
// reported as "Authentication".
struct ConnectionWord {
  const char *word;
  const char *name;
  void (*action)(PluginVariables *session);
};

// The words are compared with the output of stringNormalize, so a new one must be written in the
// form that function returns.
const ConnectionWord kConnectionWords[] = {
    {"HOST", "Host", clearHost},
    {"PORT", "Port", clearPort},
    {"AUTHENTICATION", "Authentication", clearAuthentication},
    {"AUTHTYPE", "Authentication", clearAuthentication},
    {"AUTH TYPE", "Authentication", clearAuthentication},
    {"USERNAME", "Authentication", clearAuthentication},
    {"PASSWORD", "Authentication", clearAuthentication},
    {"CONNECTION", "Connection-Related", clearConnection},
    {"CONNECTION-RELATED", "Connection-Related", clearConnection},
    {"CONNECTION RELATED", "Connection-Related", clearConnection},
};

// Answers the matching row, or null for a word that is left to the message. The pointer goes into
// a constant table and stays valid.
const ConnectionWord *connectionWord(const ucstring &item) {
  const ucstring word = stringNormalize(item);
  for (const ConnectionWord &row : kConnectionWords) {
    if (word == ucstringFromUTF8CStr(row.word))
      return &row;
  }
  return nullptr;
}

ucstring runClear(FamilyCall &call) {
  return clearImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &clearFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "Clear",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Items"},
                                       .implementationName = "clearImp",
                                       .implementation = runClear};
  return callback;
}

const FamilyCallback &clearScriptStep() {
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Clear",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Items"},
                                       .implementationName = "clearImp",
                                       .implementation = runClear};
  return callback;
}

} // namespace

ucstring clearImp(PluginVariables *session, const HLXVariableArray &parameters,
                  HLXVariable *result) {
  ucstringlist items;
  HLXVariableList::const_iterator position;
  // A call without the "Items" parameter leaves the list empty and so counts as a call with no
  // items.
  if (parameters.variableWithName("Items"_uc, &position))
    position->copyVariableToList(&items);

  ucstring report;
  if (items.empty()) {
    session->clear();
  } else {
    ucstringlist messageItems;
    for (const ucstring &item : items) {
      const ConnectionWord *word = connectionWord(item);
      if (word == nullptr) {
        // An unknown word is no error here; it is kept in its order for the message.
        messageItems.push_back(item);
        continue;
      }
      word->action(session);
      // The separator goes before every name but the first. "Host", "Port", "Subject" builds
      // "Host", then "Host; Port", while "Subject" moves to messageItems. Words that share a row
      // repeat its name: "USERNAME" with "PASSWORD" reports "Authentication; Authentication".
      if (!report.empty())
        report += "; "_uc;
      report += ucstringFromUTF8CStr(word->name);
    }
    items.swap(messageItems);
  }
  if (!report.empty())
    report += "; "_uc;
  // The message's part comes last, so its answer follows the connection names in the report; if
  // there is no message, this part is skipped.
  if (SMTPEmail *message = sessionMessage(*session))
    report += message->clear(items);
  setTextResult(result, "Cleared "_uc + report);
  return ucstring();
}

tbx::errcode ClearFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                   const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(clearFunction(), environment, parameters, result);
}

tbx::errcode ClearScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                     const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(clearScriptStep(), environment, parameters, result);
}
