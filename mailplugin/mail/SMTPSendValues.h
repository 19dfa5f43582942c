// The record of the last message sent: what the header builder and the writer really wrote.
#pragma once

#include <cstdint>

#include "mailplugin/text/stringlist.h"
#include "mailplugin/text/ucstring.h"

struct SMTPSendValues {
  ucstring from;
  ucstring subject;
  ucstring messageID;
  ucstringlist tos;
  ucstringlist ccs;
  ucstringlist bccs;
  ucstringlist replyTos;
  ucstringlist textBody;
  ucstringlist htmlBody;
  ucstringlist attachments;
  ucstringlist inlineImages;
  int32_t priority = 3;

  void clear() { *this = SMTPSendValues(); }
};
