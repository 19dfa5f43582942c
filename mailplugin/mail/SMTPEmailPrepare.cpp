// The checks before a transfer: every file the message attaches can be opened, and no text bound
// for a header line or the envelope carries a line break or NUL.
#include <memory>
#include <new>

#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Decides whether a message can be sent before its first line is written. prepareEmail runs the
// checks in turn: the files can be opened, then addresses, header lines, subject and file entries
// hold no character refused for them, then the recipients. Each check returns the text of the
// first failure it meets, and an empty string means success. Files and headers from the message
// are checked together with the defaults from the preferences. After a pass the writer is set back
// to its start.
constexpr int32_t kFileBufferSize = 16384;

// Lets checkFiles serve attachments and inline images alike. The missing and unreadable texts are
// prefixes to which the path is appended; preferenceKey names the preference list with the default
// entries.
struct FileCheckTexts {
  const char *noStream;
  const char *missing;
  const char *unreadable;
  const char *defaultMissing;
  const char *defaultUnreadable;
  const char *preferenceKey;
};

constexpr FileCheckTexts kAttachmentTexts = {
    "Error checking Attachments: Could not create a File Stream.",
    "Attachment does not exist: ",
    "Could not open Attachment (maybe open in another program?): ",
    "Default Attachment does not exist: ",
    "Could not open Default Attachment (maybe open in another program?): ",
    "Attachments"};

constexpr FileCheckTexts kInlineImageTexts = {
    "Error checking Inline Images: Could not create a File Stream.",
    "HTML Inline Image does not exist: ",
    "Could not open HTML Inline Image (maybe open in another program?): ",
    "Default HTML Inline Image does not exist: ",
    "Could not open Default HTML Inline Image (maybe open in another program?): ",
    "HTMLImages"};

// The path of an entry: the text after its first "=", else the whole entry.
ucstring entryPath(const ucstring &entry) {
  const size_t equals = entry.find(u'=');
  return equals == ucstring::npos ? entry : entry.substr(equals + 1);
}

// Opens each file for reading and lets it go again, as existence alone does not show that it can
// be read. Stops at the first failure. The caller keeps ownership of the stream, which serves the
// entries one after another.
ucstring checkEntries(HLXFileStream *stream, const ucstringlist &entries, const char *missing,
                      const char *unreadable) {
  for (const ucstring &entry : entries) {
    HLXFileRef file;
    file.parsePath(entryPath(entry));
    const ucstring path = file.pathAsString(pathStylePOSIX, true);
    if (!file.fileExists())
      return ucstringFromUTF8CStr(missing) + path;
    if (!stream->attachToFile(file, fileStreamRead))
      return ucstringFromUTF8CStr(unreadable) + path;
    stream->detachFromFile();
  }
  return ucstring();
}

ucstringlist preferenceList(const char *key) {
  ucstringlist items;
  ScopedPreferences preferences("SMTPEmail");
  if (preferences.store() != nullptr)
    preferences.store()->listPref(ucstringFromUTF8CStr(key), &items);
  return items;
}

ucstring checkFiles(const ucstringlist &entries, const FileCheckTexts &texts) {
  const ucstringlist defaults = preferenceList(texts.preferenceKey);
  // Leaves before the stream is made, so a message without files cannot fail over its allocation.
  if (entries.empty() && defaults.empty())
    return ucstring();
  std::unique_ptr<HLXFileStream> stream(new (std::nothrow) HLXFileStream(kFileBufferSize));
  if (!stream)
    return ucstringFromUTF8CStr(texts.noStream);
  ucstring error = checkEntries(stream.get(), entries, texts.missing, texts.unreadable);
  if (error.empty())
    error = checkEntries(stream.get(), defaults, texts.defaultMissing, texts.defaultUnreadable);
  return error;
}

// A lone CR or LF is enough, not just the pair: in a header value it would end the line and let
// the rest count as a further header.
bool holdsLineBreakOrNUL(const ucstring &text) {
  return text.find_first_of("\r\n"_uc) != ucstring::npos ||
         text.find(static_cast<unichar>(0)) != ucstring::npos;
}

// A field name of RFC 5322: printable ASCII other than ":".
bool isFieldName(const ucstring &name) {
  if (name.empty())
    return false;
  for (const unichar unit : name) {
    // The lower bound leaves out the blank, 32, so "X Tag" fails at its second character while
    // "X-Tag" passes.
    if (unit < 33 || unit > 126 || unit == u':')
      return false;
  }
  return true;
}

} // namespace

ucstring SMTPEmail::checkAttachments() const {
  return checkFiles(attachments_, kAttachmentTexts);
}

ucstring SMTPEmail::checkAttachmentKinds(const ucstringlist &entries) {
  for (const ucstring &entry : entries) {
    const ucstring trimmed = stringTrim(entry);
    // A container line names a field, not a file.
    if (trimmed.empty() ||
        stringUpperCase(trimmed).rfind(ucstringFromUTF8CStr("CONTAINER:"), 0) == 0)
      continue;
    HLXFileRef file;
    file.parsePath(entryPath(trimmed));
    if (HLXFileStream::isOtherThanRegularFile(file))
      return ucstringFromUTF8CStr("Attachment is not a regular file: ") +
             file.pathAsString(pathStylePOSIX, true);
  }
  return ucstring();
}

ucstring SMTPEmail::checkInlineImages(SMTPInlineImageType type) const {
  if (type != inlineImageHTML)
    return ucstring();
  return checkFiles(htmlInlineImages_, kInlineImageTexts);
}

ucstring SMTPEmail::checkHeaderInjection() const {
  auto refused = [](const char *what, const ucstring &text) {
    return "Invalid character in "_uc + ucstringFromUTF8CStr(what) + ": "_uc + text;
  };
  const ucstring sender = getFrom();
  if (holdsLineBreakOrNUL(sender))
    return refused("Email Address", sender);
  for (const ucstringlist *list : {&tos_, &ccs_, &bccs_, &replyTos_}) {
    for (const ucstring &mailbox : *list) {
      if (holdsLineBreakOrNUL(mailbox))
        return refused("Email Address", mailbox);
    }
  }

  ucstringlist headers;
  getExtraHeaders(&headers);
  for (const ucstring &line : preferenceList("EmailHeaders"))
    headers.push_back(line);
  // Joined to "name=value" below, so that one loop tests name and value alike. X-Mailer stands
  // twice because the message's own value and the default are separate fields.
  const std::pair<const char *, ucstring> specials[] = {
      {"X-Mailer", xMailer_},
      {"Mime-Version", mimeVersion_},
      {"Text-Content-Type", ucstringFromString(userTextContentType_)},
      {"HTML-Content-Type", ucstringFromString(userHTMLContentType_)},
      {"Text-Content-Transfer-Encoding", ucstringFromString(userTextTransferEncoding_)},
      {"HTML-Content-Transfer-Encoding", ucstringFromString(userHTMLTransferEncoding_)},
      {"X-Mailer", defaultXMailer_},
  };
  for (const auto &[name, value] : specials)
    headers.push_back(ucstringFromUTF8CStr(name) + "="_uc + value);
  for (const ucstring &line : headers) {
    if (holdsLineBreakOrNUL(line))
      return refused("Email Header", line);
    const ucstring name = stringName(line, u'=');
    // An empty name is let through here; only a name that is present has to be a field name.
    if (!name.empty() && !isFieldName(name))
      return "Invalid Email Header Name: "_uc + name;
  }

  const ucstring subject = getSubject();
  if (subject.find(u'\0') != ucstring::npos)
    return refused("Subject", subject);

  const std::pair<const char *, ucstringlist> files[] = {
      {"Attachment Name", attachments_},
      {"Attachment Name", preferenceList("Attachments")},
      {"HTML Inline Image Name", htmlInlineImages_},
      {"HTML Inline Image Name", preferenceList("HTMLImages")},
  };
  for (const auto &[what, entries] : files) {
    for (const ucstring &entry : entries) {
      // Tests the whole entry, so a line break in the path is refused as well as one in the
      // display name.
      if (holdsLineBreakOrNUL(entry))
        return refused(what, entry);
    }
  }
  return ucstring();
}

// The first failing check ends the run before the writer's state, error text and recorded values
// are reset.
ucstring SMTPEmail::prepareEmail() {
  ucstring error = checkAttachments();
  if (error.empty())
    error = checkInlineImages(inlineImageHTML);
  if (error.empty())
    error = checkHeaderInjection();
  if (error.empty())
    error = checkEnvelopeRecipients();
  if (!error.empty())
    return error;
  // From this state the next getLine call runs startMessage. The recorded values are emptied
  // because the writer appends to them as it goes; without this a second send would add to the
  // first one's record.
  getLineState_ = getLineStart;
  getLineError_.clear();
  sendValues_.clear();
  return ucstring();
}
