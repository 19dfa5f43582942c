// The message under construction: recipients, sender, subject, character set, priority, extra
// headers, the content grid, attachments and inline images, with their preference fallbacks.
#include "mailplugin/mail/SMTPEmail.h"

#include "mailplugin/core/Debug.h"
#include "mailplugin/core/PlaceholderAddresses.h"
#include "mailplugin/mail/MailboxSyntax.h"
#include "mailplugin/preferences/PreferenceKeys.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Keeps the state of one message and answers what the sending code asks of it. Setters trim and
// store what they are given; several getters fall back on the stored preferences when the message
// has no value of its own. Envelope addresses are not stored but worked out from the recipient and
// sender texts on request. Beside the texts lie prepared parts, which depend on the character set
// and the content, so changes to these have to drop them. The two iterators into the part lists go
// back to end() whenever their list is cleared.
constexpr const char *kDebugSource = "SMTPEmail";

void debugLine(const ucstring &message) {
  if (debugMode() != debugModeOff)
    debugOutput(kDebugSource, 0, message);
}

// getExtraHeaders does not take lines with these names over from the EmailHeaders preference.
const char *const kSpecialHeaderNames[] = {"X-Mailer",
                                           "Mime-Version",
                                           "Text-Content-Type",
                                           "HTML-Content-Type",
                                           "Text-Content-Transfer-Encoding",
                                           "HTML-Content-Transfer-Encoding"};

// Both sides are put in upper case, so "x-mailer" matches "X-Mailer".
bool isSpecialHeaderName(const ucstring &name) {
  const ucstring key = stringUpperCase(name);
  for (const char *special : kSpecialHeaderNames) {
    if (key == stringUpperCase(ucstringFromUTF8CStr(special)))
      return true;
  }
  return false;
}

// The bare address of a mailbox text, as the envelope carries it: read as the headers read it, so
// that both always name the same address.
std::string envelopeAddress(const SMTPEmailEncoder &encoder, const ucstring &mailbox) {
  // An empty result means that no address could be had from the text; callers test for that and do
  // not parse the mailbox themselves.
  return encoder.encodeLineWithCharSet(bareMailboxAddress(mailbox), charSetISO8859_1);
}

} // namespace

SMTPEmail::SMTPEmail() {
  messageDateTime_.setToCurrent();
  // A default-made iterator belongs to no list and could not be compared with end(), so both start
  // at the end of their empty lists.
  currentAttachmentPart_ = attachmentPartList_.end();
  currentInlineImagePart_ = htmlInlineImagePartList_.end();
  clear(ucstringlist());
}

SMTPEmail::~SMTPEmail() = default;

// Recipients.

void SMTPEmail::clearRecipients(SMTPRecipientType type) {
  if (type == recipientAll || type == recipientTo)
    tos_.clear();
  if (type == recipientAll || type == recipientCC)
    ccs_.clear();
  if (type == recipientAll || type == recipientBCC)
    bccs_.clear();
}

// Stores the text as one entry, neither split at commas nor checked for syntax;
// checkEnvelopeRecipients does the checking later. With recipientAll the address goes to the To
// list.
void SMTPEmail::addToRecipients(SMTPRecipientType type, const ucstring &address) {
  const ucstring trimmed = stringTrim(address);
  if (trimmed.empty())
    return;
  switch (type) {
  case recipientAll:
  case recipientTo:
    tos_.push_back(trimmed);
    debugLine("Added 'To' Recipient: "_uc + trimmed);
    break;
  case recipientCC:
    ccs_.push_back(trimmed);
    debugLine("Added 'CC' Recipient: "_uc + trimmed);
    break;
  case recipientBCC:
    bccs_.push_back(trimmed);
    debugLine("Added 'BCC' Recipient: "_uc + trimmed);
    break;
  }
}

void SMTPEmail::addToRecipients(SMTPRecipientType type, const ucstringlist &addresses) {
  if (stringlistIsBlank(addresses))
    return;
  for (const ucstring &address : addresses)
    addToRecipients(type, address);
}

// With recipientAll this empties all three lists but fills only To. A blank address list leaves
// the chosen type without recipients.
void SMTPEmail::setRecipients(SMTPRecipientType type, const ucstringlist &addresses) {
  clearRecipients(type);
  addToRecipients(type, addresses);
}

// For recipientAll the answer is the To list, the one addToRecipients fills for that value, and
// not all three joined; getSMTPRecipients walks all three.
ucstringlist SMTPEmail::getRecipients(SMTPRecipientType type) const {
  switch (type) {
  case recipientAll:
  case recipientTo:
    return tos_;
  case recipientCC:
    return ccs_;
  case recipientBCC:
    return bccs_;
  }
  return ucstringlist();
}

bool SMTPEmail::haveRecipients(SMTPRecipientType type) const {
  switch (type) {
  case recipientAll:
    return !tos_.empty() || !ccs_.empty() || !bccs_.empty();
  case recipientTo:
    return !tos_.empty();
  case recipientCC:
    return !ccs_.empty();
  case recipientBCC:
    return !bccs_.empty();
  }
  return false;
}

// Bcc addresses belong here too, since the envelope decides who receives the message, whatever its
// headers show. Entries that give no address are left out silently and duplicates are kept.
stringlist SMTPEmail::getSMTPRecipients() const {
  stringlist recipients;
  for (const ucstringlist *list : {&tos_, &ccs_, &bccs_}) {
    for (const ucstring &mailbox : *list) {
      std::string address = envelopeAddress(encoder_, mailbox);
      if (!address.empty())
        recipients.push_back(address);
    }
  }
  return recipients;
}

// Tells a caller about the recipients getSMTPRecipients would leave out. It stops at the first bad
// entry and returns an error text with the mailbox as stored; an empty text means that none was
// found.
ucstring SMTPEmail::checkEnvelopeRecipients() const {
  for (const ucstringlist *list : {&tos_, &ccs_, &bccs_}) {
    for (const ucstring &mailbox : *list) {
      if (!stringTrim(mailbox).empty() && envelopeAddress(encoder_, mailbox).empty())
        return "Invalid Email Address: "_uc + mailbox;
    }
  }
  return ucstring();
}

// Sender and Reply-To.

void SMTPEmail::clearFrom() {
  from_.clear();
}

void SMTPEmail::setFrom(const ucstring &from) {
  from_ = stringTrim(from);
  debugLine(from_.empty() ? "From Cleared"_uc : "From set to: "_uc + from_);
}

// The message's own sender wins; the "From" preference answers only when it is blank. The result
// is empty when there is no preference store either, which getSMTPFrom and hasPlaceholderSender
// both handle.
ucstring SMTPEmail::getFrom() const {
  const ucstring own = stringTrim(from_);
  if (!own.empty())
    return own;
  debugLine("Getting Default From from prefs."_uc);
  ScopedPreferences preferences(kDebugSource);
  if (preferences.store() == nullptr)
    return ucstring();
  return stringTrim(preferences.store()->stringPref("From"_uc));
}

std::string SMTPEmail::getSMTPFrom() const {
  const ucstring from = getFrom();
  return from.empty() ? std::string() : envelopeAddress(encoder_, from);
}

// Also true when there is no sender at all or its text gives no address, so false means that an
// address exists and is not a placeholder.
bool SMTPEmail::hasPlaceholderSender() const {
  const ucstring from = getFrom();
  if (from.empty())
    return true;
  const std::string address = envelopeAddress(encoder_, from);
  return address.empty() || isPlaceholderSenderAddress(address);
}

// Works in UTF-8 on both sides and leaves the reading to splitMailboxText, so names and addresses
// are cut as the envelope cuts them. Each output may be null when the caller does not need that
// piece.
void SMTPEmail::splitEmailAddress(const std::string &mailbox, std::string *name,
                                  std::string *address, std::string *trailer) {
  ucstring nameText;
  ucstring addressText;
  ucstring trailerText;
  splitMailboxText(ucstringFromUTF8String(mailbox, true), &nameText, &addressText, &trailerText);
  if (name != nullptr)
    *name = ucstringToUTF8String(nameText);
  if (address != nullptr)
    *address = ucstringToUTF8String(addressText);
  if (trailer != nullptr)
    *trailer = ucstringToUTF8String(trailerText);
}

void SMTPEmail::clearReplyTos() {
  replyTos_.clear();
}

// The old list is cleared before the blank test, so a blank list removes the Reply-To addresses.
void SMTPEmail::setReplyTos(const ucstringlist &replyTos) {
  replyTos_.clear();
  if (stringlistIsBlank(replyTos))
    return;
  for (const ucstring &line : replyTos) {
    const ucstring trimmed = stringTrim(line);
    if (trimmed.empty())
      continue;
    replyTos_.push_back(trimmed);
    debugLine("Added Reply-To: "_uc + trimmed);
  }
}

// Subject.

void SMTPEmail::clearSubject() {
  subject_.clear();
}

void SMTPEmail::addToSubject(const ucstring &text) {
  // Only the right end is trimmed, because leading blanks separate the pieces of a subject built
  // in steps: "Hello" and then " world" give "Hello world".
  const ucstring trimmed = stringTrimRight(text);
  if (trimmed.empty())
    return;
  subject_ += trimmed;
  debugLine("Subject set to: "_uc + subject_);
}

// A blank text leaves the subject empty, and getSubject then answers with the "Subject"
// preference.
void SMTPEmail::setSubject(const ucstring &text) {
  clearSubject();
  addToSubject(text);
}

ucstring SMTPEmail::getSubject() const {
  if (!subject_.empty())
    return subject_;
  ScopedPreferences preferences(kDebugSource);
  if (preferences.store() == nullptr)
    return ucstring();
  return stringTrim(preferences.store()->stringPref("Subject"_uc));
}

// Character set.

void SMTPEmail::dropAllPreparedParts() {
  // Parts prepared under one character set cannot serve another, so everything prepared goes,
  // while the texts and entries they were made from stay.
  textPart_.clear();
  htmlPart_.clear();
  attachmentPartList_.clear();
  htmlInlineImagePartList_.clear();
  // Clearing a list invalidates iterators into it, so both must be set again after the clear.
  currentAttachmentPart_ = attachmentPartList_.end();
  currentInlineImagePart_ = htmlInlineImagePartList_.end();
}

void SMTPEmail::setCharSet(short code) {
  // Setting the same code again keeps the prepared parts and saves building them anew.
  if (code != charSet_)
    dropAllPreparedParts();
  charSet_ = code;
  debugLine("CharSet set to: "_uc + ucstringFromUTF8String(stringFromCharSet(code)));
}

ucstring SMTPEmail::setCharSet(const ucstring &name) {
  // The prepared parts are dropped only when the code really changes.
  const short former = charSet_;
  // -1 stands for "not set". It is stored first, so a blank or unknown name also removes the
  // former choice and getCharSet falls back on the preference; only the unknown name returns an
  // error.
  charSet_ = -1;
  ucstring result;
  if (!stringNormalize(name).empty()) {
    const short code = stringToCharSet(ucstringToLowBytes(name));
    if (code == charSetNone) {
      result = "Unknown Character Set: "_uc + name;
    } else {
      charSet_ = code;
      debugLine("CharSet set to: "_uc + ucstringFromUTF8String(stringFromCharSet(code)));
    }
  }
  // Compared after the name is resolved: a name that leads to the former code keeps the parts,
  // while an unknown name after a valid one changes the code to -1 and drops them.
  if (charSet_ != former)
    dropAllPreparedParts();
  if (!result.empty())
    debugLine("setCharSet Error: "_uc + result);
  return result;
}

// Takes the message's own code, then the "CharSet" preference, then ISO-8859-1, which also stands
// in for a preference that names no known set.
short SMTPEmail::getCharSet() const {
  if (charSet_ != -1)
    return charSet_;
  ScopedPreferences preferences(kDebugSource);
  if (preferences.store() == nullptr)
    return charSetISO8859_1;
  const short code =
      stringToCharSet(ucstringToLowBytes(preferences.store()->stringPref("CharSet"_uc)));
  return code == charSetNone ? static_cast<short>(charSetISO8859_1) : code;
}

// Priority.

int32_t SMTPEmail::getPriority() const {
  // priorityNormal doubles as "not set", so with that value the "Priority" preference decides.
  if (priority_ != priorityNormal)
    return priority_;
  ScopedPreferences preferences(kDebugSource);
  if (preferences.store() == nullptr)
    return priorityNormal;
  return static_cast<int32_t>(preferences.store()->integerPref("Priority"_uc));
}

// Extra headers.

void SMTPEmail::addToExtraHeaders(const ucstringlist &headers) {
  if (stringlistIsBlank(headers))
    return;
  bool appended = false;
  for (const ucstring &line : headers) {
    const ucstring trimmed = stringTrim(line);
    if (trimmed.empty())
      continue;
    const ucstring name = stringName(trimmed, u'=');
    if (name.empty())
      continue;
    // A later line replaces the earlier one of the same name and moves to the end: X-A=1, X-B=2
    // and then X-A=3 leave X-B=2, X-A=3. Lines without a name before "=" were skipped above.
    const auto existing = stringlistIterOfName(extraHeaders_, name, u'=', false);
    if (existing != extraHeaders_.end())
      extraHeaders_.erase(existing);
    extraHeaders_.push_back(trimmed);
    debugLine("Added Extra Header: "_uc + trimmed);
    appended = true;
  }
  // Runs once after the loop, when all new lines are in the list, and not at all when nothing was
  // added.
  if (appended)
    extractSpecialHeaders();
}

// The message's own headers come first and win over preference lines of the same name. Among
// preference lines with one name the first wins, because each is looked up in the growing result.
// Without a preference store the own headers are the whole answer.
void SMTPEmail::getExtraHeaders(ucstringlist *out) const {
  if (out == nullptr)
    return;
  *out = extraHeaders_;
  ucstringlist preference;
  {
    ScopedPreferences preferences(kDebugSource);
    if (preferences.store() == nullptr)
      return;
    preferences.store()->listPref("EmailHeaders"_uc, &preference);
  }
  if (stringlistIsBlank(preference))
    return;
  for (const ucstring &line : preference) {
    const ucstring name = stringName(line, u'=');
    if (name.empty() || isSpecialHeaderName(name) ||
        stringlistIterOfName(*out, name, u'=', false) != out->end())
      continue;
    out->push_back(line);
  }
}

// The content grid.

ucstringlist *SMTPEmail::contentList(SMTPContentType type, SMTPContentPart part) {
  // The cast is allowed because this object is not const here. It keeps the mapping from type and
  // part to a list in one place, the const method below.
  return const_cast<ucstringlist *>(static_cast<const SMTPEmail *>(this)->content(type, part));
}

// Null for a type or part outside the grid; callers must test before they use the list.
const ucstringlist *SMTPEmail::content(SMTPContentType type, SMTPContentPart part) const {
  if (type == contentTypeText) {
    switch (part) {
    case contentPartBody:
      return &textContent_;
    case contentPartHeader:
      return &textContentHeader_;
    case contentPartFooter:
      return &textContentFooter_;
    }
  } else if (type == contentTypeHTML) {
    switch (part) {
    case contentPartBody:
      return &htmlContent_;
    case contentPartHeader:
      return &htmlContentHeader_;
    case contentPartFooter:
      return &htmlContentFooter_;
    }
  }
  return nullptr;
}

// Computed anew from all three text lists, because clearing one may remove the only lines that
// needed quoted-printable while another may still need it.
void SMTPEmail::recomputeQPEncodeText() {
  qpEncodeText_ = needsQuotedPrintable(textContent_) || needsQuotedPrintable(textContentHeader_) ||
                  needsQuotedPrintable(textContentFooter_);
}

// Must run after the list has changed, since recomputeQPEncodeText reads the current lines. Only
// the given part of the text or HTML is dropped.
void SMTPEmail::dropPreparedContent(SMTPContentType type, SMTPContentPart part) {
  if (type == contentTypeText) {
    textPart_.clearTextContent(part);
    recomputeQPEncodeText();
  } else {
    htmlPart_.clearHTMLContent(part);
  }
}

void SMTPEmail::clearContent(SMTPContentType type, SMTPContentPart part) {
  ucstringlist *list = contentList(type, part);
  if (list == nullptr)
    return;
  list->clear();
  dropPreparedContent(type, part);
}

void SMTPEmail::addToContent(SMTPContentType type, SMTPContentPart part,
                             const ucstringlist &lines) {
  ucstringlist *list = contentList(type, part);
  if (list == nullptr || lines.empty())
    return;
  // Appends first and drops the prepared content after, in the order dropPreparedContent needs.
  stringlistAppendLines(list, lines, true);
  dropPreparedContent(type, part);
}

void SMTPEmail::setContent(SMTPContentType type, SMTPContentPart part, const ucstringlist &lines) {
  ucstringlist *list = contentList(type, part);
  if (list == nullptr)
    return;
  list->clear();
  addToContent(type, part, lines);
}

// A body comes only from the message; a header or footer that is blank is filled from its
// preference. Null means that there is nothing to send for this part. Edits through the returned
// pointer do not run dropPreparedContent.
ucstringlist *SMTPEmail::getMutableContent(SMTPContentType type, SMTPContentPart part) {
  ucstringlist *list = contentList(type, part);
  if (list == nullptr)
    return nullptr;
  if (part == contentPartBody)
    return stringlistIsBlank(*list) ? nullptr : list;
  // A first line of "[[SKIP]]" switches the header or footer off for this message: the list is not
  // blank, so the preference is not consulted, and the caller gets null.
  if (!stringlistIsBlank(*list))
    return list->front() == "[[SKIP]]"_uc ? nullptr : list;
  const char *key = type == contentTypeText
                        ? (part == contentPartHeader ? "TextHeader" : "TextFooter")
                        : (part == contentPartHeader ? "HTMLHeader" : "HTMLFooter");
  ucstringlist preference;
  {
    ScopedPreferences preferences(kDebugSource);
    if (preferences.store() == nullptr)
      return nullptr;
    preferences.store()->listPref(ucstringFromUTF8CStr(key), &preference);
  }
  if (stringlistIsBlank(preference))
    return nullptr;
  // The preference is copied into the message, so the pointer returned refers to the message's own
  // list and later calls find it there without reading the preference again.
  setContent(type, part, preference);
  // The preference itself may hold the skip mark, so the test is repeated on the copied lines.
  return list->front() == "[[SKIP]]"_uc ? nullptr : list;
}

// Attachments.

void SMTPEmail::clearAttachments() {
  attachments_.clear();
  attachmentPartList_.clear();
  currentAttachmentPart_ = attachmentPartList_.end();
}

void SMTPEmail::addToAttachments(const ucstring &entry) {
  const ucstring trimmed = stringTrim(entry);
  if (trimmed.empty())
    return;
  attachments_.push_back(trimmed);
  // A new entry makes the prepared list incomplete, so it is dropped as a whole and not extended.
  attachmentPartList_.clear();
  currentAttachmentPart_ = attachmentPartList_.end();
}

void SMTPEmail::addToAttachments(const ucstringlist &entries) {
  if (stringlistIsBlank(entries))
    return;
  for (const ucstring &entry : entries)
    addToAttachments(entry);
}

// Clearing comes first, so a blank list leaves the message without attachments.
void SMTPEmail::setAttachments(const ucstringlist &entries) {
  clearAttachments();
  addToAttachments(entries);
}

// Null stands for "no attachments", so callers need no blank test of their own. The pointer leads
// to the message's own list.
ucstringlist *SMTPEmail::getMutableAttachments() {
  return stringlistIsBlank(attachments_) ? nullptr : &attachments_;
}

// Inline images.

void SMTPEmail::clearInlineImages(SMTPInlineImageType type) {
  // Only HTML has inline images; for another type the three methods here do nothing.
  if (type != inlineImageHTML)
    return;
  htmlInlineImages_.clear();
  htmlInlineImagePartList_.clear();
  currentInlineImagePart_ = htmlInlineImagePartList_.end();
}

void SMTPEmail::addToInlineImages(SMTPInlineImageType type, const ucstring &entry) {
  const ucstring trimmed = stringTrim(entry);
  if (type != inlineImageHTML || trimmed.empty())
    return;
  // Entry and prepared parts are handled as for attachments: the text is kept, the parts are
  // dropped and the iterator is set to the new end.
  htmlInlineImages_.push_back(trimmed);
  htmlInlineImagePartList_.clear();
  currentInlineImagePart_ = htmlInlineImagePartList_.end();
}

void SMTPEmail::addToInlineImages(SMTPInlineImageType type, const ucstringlist &entries) {
  if (type != inlineImageHTML || stringlistIsBlank(entries))
    return;
  for (const ucstring &entry : entries)
    addToInlineImages(type, entry);
}
