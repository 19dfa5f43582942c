// Mailvane_GetSendValue and its step, by keyword over the record of the last message written.
#include "mailplugin/functions/Function_GetSendValue.h"

#include <functional>
#include <vector>

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Answers one value from the message's send record, chosen by a keyword. getSendValueImp
// normalizes the "Which" text, finds its row in the keyword table through keywordFor, and lets
// that row read the record that sendValues() gives. A row yields either a text or a list, and this
// decides how the result is set. Function and step differ in how "Which" is supplied and then
// follow the same path.
ucstring runGetSendValue(FamilyCall &call) {
  return getSendValueImp(call.session, call.parameters, &call.result);
}

const FamilyCallback &getSendValueFunction() {
  static const FamilyCallback callback{.kind = CallbackKind::function,
                                       .name = "GetSendValue",
                                       .sourceFile = __FILE__,
                                       .parameterNames = {"Which"},
                                       .implementationName = "getSendValueImp",
                                       .implementation = runGetSendValue};
  return callback;
}

// The step offers neither the priority nor the single attachments; no choice gives To.
const FamilyCallback &getSendValueScriptStep() {
  // There is no parameterNames entry, as the one parameter is the list choice at position 0. The
  // chosen text goes through the same normalizing and lookup as typed text, so each item must
  // match a spelling in keywords(); "Text Body", for instance, relies on "TEXT BODY".
  static const FamilyCallback callback{.kind = CallbackKind::scriptStep,
                                       .name = "Get Send Value",
                                       .sourceFile = __FILE__,
                                       .listChoices = {{.position = 0,
                                                        .parameterName = "Which",
                                                        .defaultText = "To",
                                                        .items = {{1, "To"},
                                                                  {2, "CC"},
                                                                  {3, "BCC"},
                                                                  {4, "From"},
                                                                  {5, "Reply-To"},
                                                                  {6, "Subject"},
                                                                  {7, "Text Body"},
                                                                  {8, "HTML Body"},
                                                                  {9, "Attachments"},
                                                                  {10, "Inline Images"},
                                                                  {11, "Message-ID"}}}},
                                       .implementationName = "getSendValueImp",
                                       .implementation = runGetSendValue};
  return callback;
}

// The entry at a position of a list, or an empty text past its end.
ucstring entryAt(const ucstringlist &entries, size_t index) {
  // The check comes first because advancing an iterator past the end is undefined. With two
  // attachments, index 1 gives the second and index 2 an empty text, so asking for a third
  // attachment is no error.
  if (index >= entries.size())
    return ucstring();
  auto position = entries.begin();
  std::advance(position, static_cast<std::ptrdiff_t>(index));
  return *position;
}

ucstring priorityWord(int32_t priority) {
  static const char *const kWords[] = {"Highest", "High", "Normal", "Low", "Lowest"};
  // Priorities 1 to 5 map to indexes 0 to 4: 1 gives "Highest", 3 gives "Normal", 5 gives
  // "Lowest". Numbers outside that range, such as 0 or 6, give an empty text and never touch the
  // array.
  return priority >= 1 && priority <= 5 ? ucstringFromUTF8CStr(kWords[priority - 1]) : ucstring();
}

// One keyword group: its spellings and what it answers, a text or a list.
struct SendValueKeyword {
  std::vector<const char *> spellings;
  // A row sets exactly one of text and list and leaves the other null. getSendValueImp tests text
  // first and otherwise calls list unchecked, so a row with neither would throw
  // std::bad_function_call.
  std::function<ucstring(const SMTPSendValues &)> text;
  // Answers a reference into the record, without a copy. The lambdas for it must spell out their
  // reference return type; without it they would return a temporary and the reference would
  // dangle.
  std::function<const ucstringlist &(const SMTPSendValues &)> list;
};

// Spellings are compared exactly with the normalized keyword, so they are written in the form
// stringNormalize returns, and variants with a space or hyphen are listed one by one. The table is
// built once, on first use, and not changed afterwards.
const std::vector<SendValueKeyword> &keywords() {
  static const std::vector<SendValueKeyword> kKeywords = {
      {{"FROM"}, [](const SMTPSendValues &values) { return values.from; }, nullptr},
      {{"SUBJECT"}, [](const SMTPSendValues &values) { return values.subject; }, nullptr},
      {{"REPLY-TO", "REPLYTO", "REPLY TO"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.replyTos; }},
      {{"MESSAGE-ID", "MESSAGEID", "MESSAGE ID"},
       [](const SMTPSendValues &values) { return values.messageID; },
       nullptr},
      {{"TO"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.tos; }},
      {{"CC"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.ccs; }},
      {{"BCC"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.bccs; }},
      {{"BODY", "TEXTBODY", "TEXT BODY"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.textBody; }},
      {{"HTMLBODY", "HTML BODY"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.htmlBody; }},
      {{"ATTACHMENT1", "ATTACHMENT 1"},
       [](const SMTPSendValues &values) { return entryAt(values.attachments, 0); },
       nullptr},
      {{"ATTACHMENT2", "ATTACHMENT 2"},
       [](const SMTPSendValues &values) { return entryAt(values.attachments, 1); },
       nullptr},
      {{"ATTACHMENT3", "ATTACHMENT 3"},
       [](const SMTPSendValues &values) { return entryAt(values.attachments, 2); },
       nullptr},
      {{"ATTACHMENTS"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.attachments; }},
      {{"INLINEIMAGES", "INLINE IMAGES"},
       nullptr,
       [](const SMTPSendValues &values) -> const ucstringlist & { return values.inlineImages; }},
      {{"PRIORITY"},
       [](const SMTPSendValues &values) { return priorityWord(values.priority); },
       nullptr},
  };
  return kKeywords;
}

// Goes through the rows in order and takes the first equal spelling; parts of words do not match.
// "ATTACHMENT 2" finds the row that reads index 1, the second attachment. The pointer leads into
// the static table and stays valid. Null means the keyword is unknown.
const SendValueKeyword *keywordFor(const ucstring &which) {
  for (const SendValueKeyword &keyword : keywords()) {
    for (const char *spelling : keyword.spellings) {
      if (which == ucstringFromUTF8CStr(spelling))
        return &keyword;
    }
  }
  return nullptr;
}

} // namespace

ucstring getSendValueImp(PluginVariables *session, const HLXVariableArray &parameters,
                         HLXVariable *result) {
  ucstring error;
  SMTPEmail *message = messageOfSession(session, &error);
  // Without a message there is no record to read, so the error that messageOfSession wrote is
  // returned before the keyword is looked at.
  if (message == nullptr)
    return error;

  const ucstring which = stringNormalize(parameterText(parameters, "Which"));
  // An empty keyword has its own error, which names the parameter; an unknown one gets the list of
  // accepted words below. A new row in keywords() should be added to that list too.
  if (which.empty())
    return "You must specify Which Send Value to return ('Which' parameter)."_uc;
  const SendValueKeyword *keyword = keywordFor(which);
  if (keyword == nullptr)
    return ucstringFromUTF8CStr(
        "Unknown Value. Please specify \"To\", \"CC\", \"BCC\", \"From\", \"Reply-To\", "
        "\"Subject\", \"Priority\", \"Message-ID\", \"TextBody\", \"HTMLBody\", "
        "\"Attachment1\", \"Attachment2\", \"Attachment3\", \"Attachments\", or "
        "\"InlineImages\".");
  // A std::function tests false when it was set to null, which is how the kind of row is told. An
  // empty text, as from a priority out of range, is still a successful result.
  if (keyword->text)
    setTextResult(result, keyword->text(message->sendValues()));
  else
    setListResult(result, keyword->list(message->sendValues()));
  return ucstring();
}

// This and the step's callback differ in the descriptor alone; the numeric id is not used.
tbx::errcode GetSendValueFunctionCallback(int16_t, const tbx::ExprEnv &environment,
                                          const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(getSendValueFunction(), environment, parameters, result);
}

tbx::errcode GetSendValueScriptStepCallback(int16_t, const tbx::ExprEnv &environment,
                                            const tbx::DataVect &parameters, tbx::Data &result) {
  return runFamilyCallback(getSendValueScriptStep(), environment, parameters, result);
}
