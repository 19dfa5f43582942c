// The message's header block: special headers taken out of the extra headers, the unique ID,
// Message-ID and Date, and the header lines with the values they record.
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/mail/SMTPHeaderField.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/MersenneTwisterRandom.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Names an extra header may not use. createHeaders writes several of these lines itself, so a copy
// from the extra headers would give the message two of them. The Text- and HTML- names are
// settings for the body parts, read by extractSpecialHeaders; that method removes a single entry
// per name, and a repeated one is dropped by this list.
const char *const kReservedNames[] = {"Message-ID",
                                      "X-Mailer",
                                      "X-Priority",
                                      "Mime-Version",
                                      "Date",
                                      "To",
                                      "CC",
                                      "From",
                                      "Reply-To",
                                      "Subject",
                                      "BCC",
                                      "Content-Type",
                                      "Content-Transfer-Encoding",
                                      "Text-Content-Type",
                                      "HTML-Content-Type",
                                      "Text-Content-Transfer-Encoding",
                                      "HTML-Content-Transfer-Encoding"};

// Compares upper-cased whole names, so "message-id" matches "Message-ID" but " Message-ID" does
// not; the caller trims first.
bool isReservedName(const ucstring &name) {
  const ucstring key = stringUpperCase(name);
  for (const char *reserved : kReservedNames) {
    if (key == stringUpperCase(ucstringFromUTF8CStr(reserved)))
      return true;
  }
  return false;
}

// One generator for the process, seeded from the system's random source, so that no two
// processes repeat each other's boundaries and Message-IDs.
uint32_t uniqueNumber() {
  // The generator's state is shared by all threads, and drawing a number changes it, hence the
  // lock around the draw. The mask clears the top bit, which leaves 0 to 2147483647.
  static std::mutex guard;
  static MTRand generator;
  const std::lock_guard<std::mutex> lock(guard);
  return generator.randInt() & 0x7fffffffu;
}

// Indexed by dayOfWeek(), with Sunday as 0. The names are fixed in English because mail dates use
// these abbreviations whatever the system's language.
const char *const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

// Looks up each special name first in the message's own extra headers, then in the "EmailHeaders"
// preference. A field keeps its present value when neither has an entry. Own entries are erased
// once read, so createHeaders does not write them again as ordinary headers.
void SMTPEmail::extractSpecialHeaders() {
  ucstringlist preference;
  {
    // The block ends the use of the preferences before the lookups begin. Without a store the list
    // stays empty and the message's own entries alone count.
    ScopedPreferences preferences("SMTPEmail");
    if (preferences.store() != nullptr)
      preferences.store()->listPref("EmailHeaders"_uc, &preference);
  }
  // Returns true for an entry with an empty value as well, so "X-Mailer=" empties xMailer_, and
  // createHeaders then falls back to the default mailer.
  auto valueFor = [&](const char *name, ucstring *value) {
    const ucstring key = ucstringFromUTF8CStr(name);
    const auto own = stringlistIterOfName(extraHeaders_, key, u'=', false);
    if (own != extraHeaders_.end()) {
      *value = stringTrim(stringValue(*own, u'='));
      // The value is read before this, as erasing makes the iterator invalid.
      extraHeaders_.erase(own);
      return true;
    }
    const auto preferred = stringlistIterOfName(preference, key, u'=', false);
    if (preferred != preference.end()) {
      *value = stringTrim(stringValue(*preferred, u'='));
      return true;
    }
    return false;
  };
  ucstring value;
  if (valueFor("X-Mailer", &value))
    xMailer_ = value;
  if (valueFor("Mime-Version", &value))
    mimeVersion_ = value;
  // This array and narrowNames run in parallel: the same index must mean the same setting in both,
  // and the loop's bound must match their length.
  std::string *narrowFields[] = {&userTextContentType_, &userHTMLContentType_,
                                 &userTextTransferEncoding_, &userHTMLTransferEncoding_};
  const char *narrowNames[] = {"Text-Content-Type", "HTML-Content-Type",
                               "Text-Content-Transfer-Encoding", "HTML-Content-Transfer-Encoding"};
  for (size_t index = 0; index < 4; ++index) {
    if (valueFor(narrowNames[index], &value))
      *narrowFields[index] = stringTrim(ucstringToLowBytes(value));
  }
}

// The offset is in seconds. For -12600 the magnitude is 12600, giving 3 hours and 1800 / 60 = 30
// minutes, written "-0330". The sign is split off first because a negative remainder would put a
// second minus sign into the minutes.
std::string SMTPEmail::createRFC822Date(const HLXDateTime &when) const {
  const HLXDateTimeComponents parts = when.decodeDateTime();
  const int32_t offset = when.gmtOffset();
  const int32_t magnitude = offset < 0 ? -offset : offset;
  char text[64];
  // The remainder of 7 and the month check keep both table lookups in bounds; a month outside 1 to
  // 12 is shown as "Jan".
  std::snprintf(text, sizeof text, "%s, %02u %s %04u %02u:%02u:%02u %c%02d%02d",
                kDayNames[when.dayOfWeek() % 7], parts.day,
                kMonthNames[(parts.month >= 1 && parts.month <= 12 ? parts.month : 1) - 1],
                parts.year, parts.hour, parts.minute, parts.second, offset < 0 ? '-' : '+',
                magnitude / 3600, (magnitude % 3600) / 60);
  return text;
}

// The message's time to the second, then a random number that tells apart messages made within one
// second. 5 March 2024, 07:08:09 with the number 42 gives "20240305070809.000042"; numbers of more
// than six digits are written in full.
std::string SMTPEmail::createUniqueID() const {
  const HLXDateTimeComponents parts = messageDateTime_.decodeDateTime();
  char text[64];
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u.%6.6u", parts.year, parts.month,
                parts.day, parts.hour, parts.minute, parts.second, uniqueNumber());
  return text;
}

// Builds the ID around the placeholder, not the unique ID itself. With recID_ "7" the part before
// the "@" is the placeholder followed by ".7"; an empty recID_ leaves out the dot too.
std::string SMTPEmail::createMessageID() const {
  std::string id = std::string("<") + kUniqueIDPlaceholder;
  if (!recID_.empty())
    id += "." + recID_;
  return id + "@" + localHost_ + ">";
}

// Extraction has to come first, because it sets xMailer_ and mimeVersion_ for the lines below and
// takes the special entries out of the extra headers. messageID_, uniqueID_ and messageDateTime_
// must already be set.
void SMTPEmail::createHeaders() {
  headers_.clear();
  extractSpecialHeaders();
  const short charSet = getCharSet();

  headers_.push_back("Message-ID: " + messageID_);
  // The header line keeps the placeholder, while the recorded value gets the real ID.
  std::string shownID = messageID_;
  stringReplaceAllInPlace(&shownID, std::string(kUniqueIDPlaceholder), uniqueID_, false);
  sendValues_.messageID = ucstringFromString(shownID);

  auto textField = [&](const std::string &name, const ucstring &value) {
    SMTPHeaderField field(encoder_, name, charSet);
    field.appendText(value);
    headers_.push_back(field.text());
  };

  const ucstring mailer = xMailer_.empty() ? defaultXMailer_ : xMailer_;
  if (!mailer.empty())
    textField("X-Mailer", mailer);

  // Only 1, 2, 4 and 5 produce a line; 3 has a null entry. The range test must precede the lookup,
  // since the value is used as an index. The recorded priority is the value as given.
  const int32_t priority = getPriority();
  sendValues_.priority = priority;
  const char *const priorityLines[] = {
      nullptr, "X-Priority: 1 (Highest)", "X-Priority: 2 (High)",
      nullptr, "X-Priority: 4 (Low)",     "X-Priority: 5 (Lowest)"};
  if (priority >= 1 && priority <= 5 && priorityLines[priority] != nullptr)
    headers_.push_back(priorityLines[priority]);

  headers_.push_back(
      "Mime-Version: " +
      encoder_.encodeLineWithCharSet(mimeVersion_.empty() ? "1.0"_uc : mimeVersion_, charSet));
  headers_.push_back("Date: " + createRFC822Date(messageDateTime_));

  // The mailboxes of a recipient list, each trimmed entry recorded, joined by the separator;
  // false when no entry gave a mailbox.
  auto mailboxes = [&](const ucstringlist &entries, ucstringlist *record, SMTPHeaderField *field,
                       const char *separator) {
    bool made = false;
    for (size_t index = 0; index < entries.size(); ++index) {
      const ucstring trimmed = stringTrim(entries[index]);
      if (trimmed.empty())
        continue;
      record->push_back(trimmed);
      field->appendMailbox(trimmed);
      made = true;
      if (index + 1 < entries.size())
        field->appendVerbatim(separator);
    }
    return made;
  };
  if (tos_.empty()) {
    headers_.push_back("To: \"undisclosed recipients\";");
  } else {
    SMTPHeaderField to(encoder_, "To", charSet);
    if (!mailboxes(tos_, &sendValues_.tos, &to, ",\r\n    "))
      to.appendVerbatim(" ");
    headers_.push_back(to.text());
  }
  if (!ccs_.empty()) {
    SMTPHeaderField cc(encoder_, "CC", charSet);
    if (mailboxes(ccs_, &sendValues_.ccs, &cc, ",\r\n    "))
      headers_.push_back(cc.text());
  }
  // Blind copies are recorded for sending but get no header line, which would show them to the
  // other recipients.
  for (const ucstring &entry : bccs_) {
    const ucstring trimmed = stringTrim(entry);
    if (!trimmed.empty())
      sendValues_.bccs.push_back(trimmed);
  }
  const ucstring sender = getFrom();
  sendValues_.from = sender;
  SMTPHeaderField from(encoder_, "From", charSet);
  if (sender.empty())
    from.appendVerbatim(" ");
  else
    from.appendMailbox(sender);
  headers_.push_back(from.text());
  if (!replyTos_.empty()) {
    SMTPHeaderField replyTo(encoder_, "Reply-To", charSet);
    if (mailboxes(replyTos_, &sendValues_.replyTos, &replyTo, ","))
      headers_.push_back(replyTo.text());
  }

  // The subject is recorded as given, but the header has to be one logical line: a raw line break
  // would end it and start another header. "Hello", CR LF, "World" is therefore written as "Hello
  // World".
  const ucstring subject = getSubject();
  sendValues_.subject = subject;
  if (!subject.empty()) {
    ucstringlist pieces;
    stringlistSplitStringByLines(&pieces, subject, lineEndingNone, trimLineBoth);
    textField("Subject", stringlistJoinWithString(pieces, " "_uc));
  }

  // Entries have the form "Name=Value" and are trimmed on both sides of the "=": "X-Tag = blue"
  // becomes the header X-Tag with the value "blue". An entry without a name or a value writes
  // nothing.
  ucstringlist extras;
  getExtraHeaders(&extras);
  for (const ucstring &entry : extras) {
    const ucstring name = stringTrim(stringName(entry, u'='));
    const ucstring value = stringTrim(stringValue(entry, u'='));
    if (name.empty() || value.empty() || isReservedName(name))
      continue;
    textField(ucstringToLowBytes(name), value);
  }
}
