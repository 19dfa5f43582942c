// The message a session composes, as the members that fill it reach it.
#pragma once

#include "mailplugin/core/PluginVariables.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/text/ucstring.h"

// The session's message, or null with an error text when the session has none.
SMTPEmail *messageOfSession(PluginVariables *session, ucstring *error);

// Result helpers of the members: a text, or a heading followed by entries.
void setTextResult(HLXVariable *result, const ucstring &text);
void setListResult(HLXVariable *result, const ucstringlist &lines);
// The text alone, or, when the transcript is asked for, the text, "Transcript: " and its lines.
void setResultWithTranscript(HLXVariable *result, const ucstring &text, bool withTranscript,
                             const ucstringlist &transcript);
// What a member that added entries answers: the single line after its text, or the heading and
// every line as a list.
void setAddedEntriesResult(HLXVariable *result, const char *singleText, const char *heading,
                           const ucstringlist &lines);
// Appends a heading line and the entries under it to a report.
void appendReportSection(ucstringlist *report, const ucstring &heading,
                         const ucstringlist &entries);
