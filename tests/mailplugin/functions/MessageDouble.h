// A test double that shows the session's message as lines "part: value", one per entry.
#pragma once

#include <string>

#include "mailplugin/functions/FunctionFamily.h"
#include "mailplugin/functions/SessionMessage.h"
#include "tests/mailplugin/support/TestText.h"

namespace tbx_test {

// Adds one line "part: entry" for each entry.
inline void addShownLines(ucstringlist *lines, const char *part, const ucstringlist &entries) {
  for (const ucstring &entry : entries)
    lines->push_back(u(part) + u(": ") + entry);
}

inline ucstring showMessage(FamilyCall &call) {
  ucstring error;
  SMTPEmail *message = messageOfSession(call.session, &error);
  if (message == nullptr)
    return error;
  ucstringlist lines;
  const auto add = [&](const char *part, const ucstringlist &entries) {
    addShownLines(&lines, part, entries);
  };
  add("to", message->getRecipients(recipientTo));
  add("cc", message->getRecipients(recipientCC));
  add("bcc", message->getRecipients(recipientBCC));
  if (!message->from().empty())
    lines.push_back(u("from: ") + message->from());
  add("reply-to", message->replyTos());
  if (!message->subject().empty())
    lines.push_back(u("subject: ") + message->subject());
  add("header", message->extraHeaders());
  static const char *const kCells[2][3] = {{"text body", "text header", "text footer"},
                                           {"html body", "html header", "html footer"}};
  for (int type = 0; type < 2; ++type) {
    for (int part = 0; part < 3; ++part) {
      const ucstringlist *cell =
          message->content(static_cast<SMTPContentType>(type), static_cast<SMTPContentPart>(part));
      if (cell != nullptr)
        add(kCells[type][part], *cell);
    }
  }
  setListResult(&call.result, lines);
  return ucstring();
}

inline const FamilyCallback kMessageFunction{.name = "Message", .implementation = showMessage};

// The message's files, priority and character set, and the session's temporary files, as lines
// "part: value"; the priority and the character set as the message holds them, 3 and -1 unset.
inline ucstring showFiles(FamilyCall &call) {
  ucstring error;
  SMTPEmail *message = messageOfSession(call.session, &error);
  if (message == nullptr)
    return error;
  ucstringlist lines;
  const auto add = [&](const char *part, const ucstringlist &entries) {
    addShownLines(&lines, part, entries);
  };
  add("attachment", message->attachments());
  add("inline image", message->htmlInlineImages());
  add("temporary", call.session->tempFiles);
  lines.push_back(u("priority: ") + u(std::to_string(message->priority())));
  lines.push_back(u("charset: ") + u(std::to_string(message->charSet())));
  setListResult(&call.result, lines);
  return ucstring();
}

inline const FamilyCallback kFilesFunction{.name = "Files", .implementation = showFiles};

} // namespace tbx_test
