// Mailvane_SetAuthentication: the session overrides the authentication preferences for its own
// connections, or returns to them with "Default".
#include "mailplugin/functions/Function_SetAuthentication.h"

#include <string>

#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/gui/PluginPrefs.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

constexpr int32_t kPreferencesLockTimeoutMilliseconds = 10000;

ucstring literal(const char *text) {
  return ucstringFromUTF8CStr(text, false);
}

bool isOneOf(const ucstring &text, std::initializer_list<const char *> words) {
  for (const char *word : words) {
    if (text == literal(word))
      return true;
  }
  return false;
}

struct TLSChoice {
  int32_t value;
  ucstring word;
};

// The TLS type from its text; a text that is neither a listed word nor a true value shows as
// itself.
TLSChoice parseTLSType(const ucstring &text) {
  ucstring normalized = stringNormalize(text);
  if (normalized.empty())
    normalized = literal("NONE");
  if (normalized == literal("NONE"))
    return {0, literal("None")};
  if (isOneOf(normalized, {"AFTERCONNECT", "AFTER CONNECT", "STARTTLS", "START TLS", "STLS"}))
    return {1, literal("AfterConnect")};
  if (isOneOf(normalized, {"BEFORECONNECT", "BEFORE CONNECT", "SECUREPORT", "SECURE PORT",
                           "ALTPORT", "ALT PORT", "ALTERNATEPORT", "ALTERNATE PORT"}))
    return {2, literal("BeforeConnect")};
  if (stringParseBoolean(normalized))
    return {1, literal("AfterConnect")};
  return {0, normalized};
}

struct AuthenticationChoice {
  int32_t value;
  const char *word;
};

// The types a session may store for itself; null when the text names none of them.
const AuthenticationChoice *parseOwnAuthenticationType(const ucstring &type) {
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
  if (type == literal("NONE"))
    return literal("None");
  if (type == literal("PLAIN"))
    return literal("Plain");
  if (type == literal("LOGIN"))
    return literal("Login");
  if (type == literal("CRAM-MD5") || type == literal("CRAMMD5"))
    return literal("CRAM-MD5");
  if (type == literal("AUTO"))
    return literal("Auto");
  return ucstring();
}

// Hands the session back to the preferences and reports them as they stand now.
ucstring useDefaultAuthentication(PluginVariables *session, HLXVariable *result) {
  PluginConfigLockGuard lock(kPreferencesLockTimeoutMilliseconds);
  if (!lock.held())
    return literal("Could not get Plugin Config Lock: ") + lock.error();
  HLXVariableList::const_iterator position;
  const ucstring error = getPluginConfigVar(literal("PluginPrefs"), &position);
  if (!error.empty())
    return literal("Could not get PluginPrefs Config Var: ") + error;
  const PluginPrefs *preferences =
      static_cast<const PluginPrefs *>(reinterpret_cast<void *>(position->integerValue()));
  if (preferences == nullptr)
    return literal("PluginPrefs Config Var is NULL.");

  session->useDefaultAuthentication = true;
  session->authenticationType = kAuthenticationTypeDefault;
  const ucstring authType = preferences->stringPref(literal("AuthType"), literal("None"));
  ucstring text = literal("Authentication set to Default: ");
  if (stringNormalize(authType) == literal("NONE")) {
    text += literal("None");
  } else {
    text += defaultAuthenticationWord(authType) + literal("; Username: ") +
            preferences->stringPref(literal("Username"), ucstring()) + literal("; TLSType: ") +
            preferences->stringPref(literal("TLSType"), literal("None"));
  }
  setTextResult(result, text);
  return ucstring();
}

ucstring runSetAuthentication(FamilyCall &call) {
  return setAuthenticationImp(call.session, call.parameters, &call.result);
}

const FamilyCallback kSetAuthenticationFunction{
    .kind = CallbackKind::function,
    .name = "SetAuthentication",
    .sourceFile = __FILE__,
    .parameterNames = {"Type", "Username", "Password", "TLSType"},
    .implementationName = "setAuthenticationImp",
    .implementation = runSetAuthentication};

const FamilyCallback kSetAuthenticationScriptStep{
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

} // namespace

ucstring setAuthenticationImp(PluginVariables *session, const HLXVariableArray &parameters,
                              HLXVariable *result) {
  const ucstring type = stringNormalize(parameterText(parameters, "Type"));
  const ucstring username = stringTrim(parameterText(parameters, "Username"));
  const ucstring password = stringTrim(parameterText(parameters, "Password"));
  const TLSChoice tls = parseTLSType(parameterText(parameters, "TLSType"));

  // Even a refused type leaves the session on its own settings from here on.
  session->useDefaultAuthentication = false;
  if (type.empty() || type == literal("DEFAULT"))
    return useDefaultAuthentication(session, result);

  ucstring text;
  if (type == literal("NONE")) {
    session->authenticationType = 0;
    session->tlsType = tls.value;
    text = literal("Authentication Cleared; TLSType: ") + tls.word;
  } else {
    const AuthenticationChoice *choice = parseOwnAuthenticationType(type);
    if (choice == nullptr)
      return literal("Unknown Authentication Type. Valid Types are \"None\", \"Default\", "
                     "\"Plain\", \"Login\", \"CRAM-MD5\", or \"Auto\".");
    session->authenticationType = choice->value;
    session->username = username;
    session->password = password;
    session->tlsType = tls.value;
    text = literal("Authentication set to: ") + literal(choice->word) + literal("; Username: ") +
           username + literal("; TLSType: ") + tls.word;
  }
  setTextResult(result, text);
  return ucstring();
}

tbx::errcode SetAuthenticationFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                               const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(kSetAuthenticationFunction, environment, parameters, result);
}

tbx::errcode SetAuthenticationScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                                 const tbx::DataVect &parameters,
                                                 tbx::Data &result) {
  return runFamilyCallback(kSetAuthenticationScriptStep, environment, parameters, result);
}
