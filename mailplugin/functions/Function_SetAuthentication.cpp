// Mailvane_SetAuthentication: the session overrides the authentication preferences for its own
// connections, or returns to them with "Default".
#include "mailplugin/functions/Function_SetAuthentication.h"

#include <string>

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Gives a session its own authentication and TLS settings, or puts it back on the preferences. The
// function and the step share setAuthenticationImp, which first cleans up the four texts and
// clears the session's default flag, then branches: empty or Default goes to
// useDefaultAuthentication, None stores type 0, and other words are looked up in the table of
// parseOwnAuthenticationType. A word missing from the table ends the call with an error before
// type, user name, password or TLS type change. Success puts a line of text in the result that
// names the settings.
constexpr const char *kDebugSource = "Mailvane_SetAuthentication";

// The comparison is exact and the lists hold upper-case words, so callers pass text that has been
// through stringNormalize.
bool isOneOf(const ucstring &text, std::initializer_list<const char *> words) {
  for (const char *word : words) {
    if (text == ucstringFromUTF8CStr(word))
      return true;
  }
  return false;
}

// The number goes into the session, the word into the text reported to the caller.
struct TLSChoice {
  int32_t value;
  ucstring word;
};

// The TLS type from its text; a text that is neither a listed word nor a true value shows as
// itself.
TLSChoice parseTLSType(const ucstring &text) {
  ucstring normalized = stringNormalize(text);
  if (normalized.empty())
    normalized = "NONE"_uc;
  if (normalized == "NONE"_uc)
    return {0, "None"_uc};
  if (isOneOf(normalized, {"AFTERCONNECT", "AFTER CONNECT", "STARTTLS", "START TLS", "STLS"}))
    return {1, "AfterConnect"_uc};
  if (isOneOf(normalized, {"BEFORECONNECT", "BEFORE CONNECT", "SECUREPORT", "SECURE PORT",
                           "ALTPORT", "ALT PORT", "ALTERNATEPORT", "ALTERNATE PORT"}))
    return {2, "BeforeConnect"_uc};
  // Tested after the word lists: a true value asks for TLS without naming a kind and gets type 1,
  // as STARTTLS does.
  if (stringParseBoolean(normalized))
    return {1, "AfterConnect"_uc};
  return {0, normalized};
}

struct AuthenticationChoice {
  int32_t value;
  const char *word;
};

// The types a session may store for itself; null when the text names none of them.
const AuthenticationChoice *parseOwnAuthenticationType(const ucstring &type) {
  // Static, because the function returns a pointer into the table. NONE and DEFAULT have no row,
  // since the caller handles them before the lookup; CRAMMD5 and CRAM-MD5 share the row with value
  // 3.
  static const struct {
    std::initializer_list<const char *> spellings;
    AuthenticationChoice choice;
  } kTypes[] = {
      {{"PLAIN"}, {1, "Plain"}},
      {{"LOGIN"}, {2, "Login"}},
      {{"CRAM-MD5", "CRAMMD5"}, {3, "CRAM-MD5"}},
      {{"DIGEST-MD5", "DIGESTMD5"}, {4, "Digest-MD5"}},
      {{"NTLM"}, {5, "NTLM"}},
      {{"AUTO"}, {6, "Auto"}},
  };
  for (const auto &row : kTypes) {
    if (isOneOf(type, row.spellings))
      return &row.choice;
  }
  return nullptr;
}

// The word the Default answer shows for the AuthType preference; DIGEST-MD5, NTLM and unknown
// words show none.
ucstring defaultAuthenticationWord(const ucstring &preference) {
  const ucstring type = stringNormalize(preference);
  if (type == "NONE"_uc)
    return "None"_uc;
  if (type == "PLAIN"_uc)
    return "Plain"_uc;
  if (type == "LOGIN"_uc)
    return "Login"_uc;
  if (type == "CRAM-MD5"_uc || type == "CRAMMD5"_uc)
    return "CRAM-MD5"_uc;
  if (type == "AUTO"_uc)
    return "Auto"_uc;
  return ucstring();
}

// Hands the session back to the preferences and reports them as they stand now.
ucstring useDefaultAuthentication(PluginVariables *session, HLXVariable *result) {
  // The scope has to outlive the last stringPref call, as the store pointer comes from it.
  const ScopedPreferences scope(kDebugSource);
  const PluginPrefs *preferences = scope.store();
  if (preferences == nullptr)
    return scope.error();

  // The session's own user name, password and TLS type stay as they are; the flag and type 7 mark
  // the preferences as the source.
  session->useDefaultAuthentication = true;
  session->authenticationType = kAuthenticationTypeDefault;
  const ucstring authType = preferences->stringPref("AuthType"_uc, "None"_uc);
  ucstring text = "Authentication set to Default: "_uc;
  // With no authentication the report ends at None. With an AuthType of login, a user name of
  // office and no TLSType it reads: Authentication set to Default: Login; Username: office;
  // TLSType: None.
  if (stringNormalize(authType) == "NONE"_uc) {
    text += "None"_uc;
  } else {
    text += defaultAuthenticationWord(authType) + "; Username: "_uc +
            preferences->stringPref("Username"_uc, ucstring()) + "; TLSType: "_uc +
            preferences->stringPref("TLSType"_uc, "None"_uc);
  }
  setTextResult(result, text);
  return ucstring();
}

ucstring runSetAuthentication(FamilyCall &call) {
  return setAuthenticationImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &setAuthenticationFunction() {
  static const FamilyCallback callback{
      .kind = CallbackKind::function,
      .name = "SetAuthentication",
      .sourceFile = __FILE__,
      .parameterNames = {"Type", "Username", "Password", "TLSType"},
      .implementationName = "setAuthenticationImp",
      .implementation = runSetAuthentication};
  return callback;
}

const FamilyCallback &setAuthenticationScriptStep() {
  // Position 0 has a null name because the Type list supplies that parameter, and TLSType follows
  // the named ones at position 3. The list numbers are not the values stored in the session: item
  // 7 becomes the text Digest-MD5, which the table turns into 4.
  static const FamilyCallback callback{
      .kind = CallbackKind::scriptStep,
      .name = "Set Authentication",
      .sourceFile = __FILE__,
      .parameterNames = {nullptr, "Username", "Password"},
      .listChoices = {{.position = 0,
                       .parameterName = "Type",
                       .defaultText = "None",
                       .items = {{1, "None"},
                                 {2, "Default"},
                                 {3, "Plain"},
                                 {4, "Login"},
                                 {5, "CRAM-MD5"},
                                 {6, "Auto"},
                                 {7, "Digest-MD5"},
                                 {8, "NTLM"}}},
                      {.position = 3,
                       .parameterName = "TLSType",
                       .defaultText = "None",
                       .items = {{1, "None"}, {2, "AfterConnect"}, {3, "BeforeConnect"}}}},
      .implementationName = "setAuthenticationImp",
      .implementation = runSetAuthentication,
      .stepFailureCode = 0};
  return callback;
}

} // namespace

ucstring setAuthenticationImp(PluginVariables *session, const HLXVariableArray &parameters,
                              HLXVariable *result) {
  const ucstring type = stringNormalize(parameterText(parameters, "Type"));
  const ucstring username = stringTrim(parameterText(parameters, "Username"));
  // Outer blanks of the password are dropped, as for the user name.
  const ucstring password = stringTrim(parameterText(parameters, "Password"));
  const TLSChoice tls = parseTLSType(parameterText(parameters, "TLSType"));

  // Even a refused type leaves the session on its own settings from here on.
  session->useDefaultAuthentication = false;
  // An empty type means Default here, although the default text of the step's list is None.
  if (type.empty() || type == "DEFAULT"_uc)
    return useDefaultAuthentication(session, result);

  ucstring text;
  if (type == "NONE"_uc) {
    // The TLS type is stored even without authentication, so a connection type can be chosen on
    // its own; user name and password are not written.
    session->authenticationType = 0;
    session->tlsType = tls.value;
    text = "Authentication Cleared; TLSType: "_uc + tls.word;
  } else {
    const AuthenticationChoice *choice = parseOwnAuthenticationType(type);
    if (choice == nullptr)
      return ucstringFromUTF8CStr(
          "Unknown Authentication Type. Valid Types are \"None\", \"Default\", "
          "\"Plain\", \"Login\", \"CRAM-MD5\", or \"Auto\".");
    session->authenticationType = choice->value;
    session->username = username;
    session->password = password;
    session->tlsType = tls.value;
    text = "Authentication set to: "_uc + ucstringFromUTF8CStr(choice->word) + "; Username: "_uc +
           username + "; TLSType: "_uc + tls.word;
  }
  setTextResult(result, text);
  return ucstring();
}

tbx::errcode SetAuthenticationFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                               const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setAuthenticationFunction(), environment, parameters, result);
}

tbx::errcode SetAuthenticationScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                 const tbx::DataVect &parameters,
                                                 tbx::Data &result) {
  return runFamilyCallback(setAuthenticationScriptStep(), environment, parameters, result);
}
