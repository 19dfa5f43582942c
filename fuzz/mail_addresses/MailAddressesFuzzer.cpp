// Address texts as people type them and as merged fields fill them, read by the e-mail plug-in's
// address splitter and cleaner: every piece of a list is cleaned or refused, none dropped, and
// every cleaned mailbox gives the envelope and the header the very same address, which the
// header's own reading finds again.
#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/mail/MailboxSyntax.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/mail/SMTPHeaderField.h"

#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/StringHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void fail(const char *what, const ucstring &text) {
  std::fprintf(stderr, "mail_addresses: %s: %s\n", what, ucstringToUTF8String(text).c_str());
  std::abort();
}

// The value of a header field as a reader sees it: without its name, unfolded.
ucstring headerValue(const std::string &field) {
  std::string value = field.substr(field.find(':') + 1);
  for (size_t found = value.find("\r\n"); found != std::string::npos; found = value.find("\r\n"))
    value.erase(found, 2);
  return ucstringFromUTF8String(value, true);
}

void checkCleaned(const ucstring &cleaned) {
  if (cleaned.find_first_of("\r\n"_uc) != ucstring::npos)
    fail("a cleaned address holds a line break", cleaned);
  SMTPEmail message;
  message.setRecipients(recipientTo, ucstringlist{cleaned});
  const stringlist envelope = message.getSMTPRecipients();
  if (envelope.size() != 1 || envelope[0].empty())
    fail("a cleaned address gives the envelope no address", cleaned);
  static const SMTPEmailEncoder encoder;
  SMTPHeaderField field(encoder, "To", charSetUTF8);
  field.appendMailbox(cleaned);
  MailboxText header;
  if (!readMailbox(headerValue(field.text()), &header))
    fail("the header of a cleaned address is no mailbox", cleaned);
  if (header.address() != ucstringFromString(envelope[0]))
    fail("the header and the envelope name different addresses", cleaned);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ucstring input =
      ucstringFromUTF8String(std::string(reinterpret_cast<const char *>(data), size), true);

  ucstring cleaned;
  ucstring error;
  cleanOneEmailAddress(input, &cleaned, &error);
  if (!cleaned.empty()) {
    if (!error.empty())
      fail("an address both cleaned and refused", input);
    checkCleaned(cleaned);
  } else if (!stringTrim(input).empty() && error.empty()) {
    fail("an address neither cleaned nor refused", input);
  }

  const ucstringlist pieces = input.find_first_of(",;:"_uc) == ucstring::npos
                                  ? ucstringlist{input}
                                  : splitAddressList(input);
  size_t expected = 0;
  for (const ucstring &piece : pieces)
    expected += piece.empty() ? 0 : 1;
  ucstringlist good;
  ucstringlist bad;
  cleanEmailAddresses({input}, &good, &bad);
  if (good.size() + bad.size() != expected)
    fail("a list lost a piece", input);
  for (const ucstring &entry : good)
    checkCleaned(entry);

  ucstring name;
  ucstring address;
  ucstring trailer;
  splitMailboxText(input, &name, &address, &trailer);
  return 0;
}
