// The session's message and the result forms of the members that fill it.
#include "mailplugin/functions/SessionMessage.h"

#include "mailplugin/mail/MessageServices.h"

// Finds the message that a session's members work on and shapes their answers as a text or a list.
// A null session and a session without a message end the same way, with null and an error text; on
// success *error is left untouched.
SMTPEmail *messageOfSession(PluginVariables *session, ucstring *error) {
  SMTPEmail *message = session != nullptr ? sessionMessage(*session) : nullptr;
  if (message == nullptr)
    *error = ucstringFromUTF8CStr("The session has no message to change.");
  return message;
}

void setTextResult(HLXVariable *result, const ucstring &text) {
  result->clear(false);
  result->setType(varTypeString);
  result->mutableStringValue() = text;
}

void setListResult(HLXVariable *result, const ucstringlist &lines) {
  result->clear(false);
  result->setType(varTypeList);
  result->mutableListValue() = lines;
}

// With a two-line transcript the list has four entries: the text, "Transcript: " and the two
// lines. Without the transcript the result is a plain text, not a list of one.
void setResultWithTranscript(HLXVariable *result, const ucstring &text, bool withTranscript,
                             const ucstringlist &transcript) {
  if (!withTranscript) {
    setTextResult(result, text);
    return;
  }
  ucstringlist lines{text, ucstringFromUTF8CStr("Transcript: ")};
  lines.insert(lines.end(), transcript.begin(), transcript.end());
  setListResult(result, lines);
}

void appendReportSection(ucstringlist *report, const ucstring &heading,
                         const ucstringlist &entries) {
  report->push_back(heading);
  report->insert(report->end(), entries.begin(), entries.end());
}

// Needs at least one line, since a count below 2 reads the first. One line gives a text; three
// give a list of four, heading first.
void setAddedEntriesResult(HLXVariable *result, const char *singleText, const char *heading,
                           const ucstringlist &lines) {
  if (lines.size() < 2) {
    setTextResult(result, ucstringFromUTF8CStr(singleText, false) + lines.front());
    return;
  }
  ucstringlist report;
  appendReportSection(&report, ucstringFromUTF8CStr(heading, false), lines);
  setListResult(result, report);
}
