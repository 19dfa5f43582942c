// Mailvane_SetPriority: names and numbers of the five priorities.
#include "mailplugin/functions/Function_SetPriority.h"

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Turns a word or number into one of five priorities by walking a table that holds the word, the
// value and the finished report for each. The callback passes its static description to
// runFamilyCallback, which reaches setPriorityFromParameter through this runner. The returned text
// is reserved for a session without a message, so a script learns of an unknown priority only from
// an empty result.
ucstring runSetPriority(FamilyCall &call) {
  return setPriorityFromParameter(call.session, call.parameters, &call.result);
}

const FamilyCallback &setPriorityFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "SetPriority",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Priority"},
                                       .implementationName = "SetPriorityFunctionCallback",
                                       .implementation = runSetPriority};
  return callback;
}

// The words are in capitals because they are compared with normalized text, so a new entry must
// keep that form.
struct PriorityName {
  const char *word;
  SMTPPriority priority;
  const char *answer;
};

// In the order they are tested: the first whose word or number matches decides.
const PriorityName kPriorities[] = {
    {"HIGHEST", priorityHighest, "Priority set to: Highest (1)."},
    {"HIGH", priorityHigh, "Priority set to: High (2)."},
    {"NORMAL", priorityNormal, "Priority set to: Normal (3)."},
    {"LOW", priorityLow, "Priority set to: Low (4)."},
    {"LOWEST", priorityLowest, "Priority set to: Lowest (5)."},
};

} // namespace

ucstring setPriorityFromParameter(PluginVariables *session, const HLXVariableArray &parameters,
                                  HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  if (message == nullptr)
    return error;

  const ucstring text = stringNormalize(parameterText(parameters, "Priority"));
  if (text.empty()) {
    message->setPriority(priorityNormal);
    setTextResult(result, "Priority Cleared. (Set to Normal (3).)"_uc);
    return ucstring();
  }
  // Leading digits are enough: "2nd" gives 2 and so selects High.
  const int64_t number = stringToInteger(text);
  for (const PriorityName &name : kPriorities) {
    // Either match is enough. The text "4" equals no word, and its number passes over 1, 2 and 3
    // before it selects Low.
    if (text == ucstringFromUTF8CStr(name.word) || number == name.priority) {
      message->setPriority(name.priority);
      setTextResult(result, ucstringFromUTF8CStr(name.answer));
      return ucstring();
    }
  }
  // Reached when no entry matched, for example with 7; setPriority has not been called.
  setTextResult(result, ucstring());
  return ucstring();
}

tbx::errcode SetPriorityFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                         const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(setPriorityFunction(), environment, parameters, result);
}
