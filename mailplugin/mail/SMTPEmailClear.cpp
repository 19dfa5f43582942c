// Clearing the message by keyword, or whole.
#include <functional>
#include <initializer_list>

#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Resets the message the host session composes, either whole or by the keywords a caller lists.
// clear() sends a blank list to clearAll() and returns at once; otherwise it matches each item
// against a table of ClearRow entries, runs the matching row's function on the message and adds
// its name to the report. Items that match no row change nothing and are gathered into a warning
// at the end of the same report. Content rows also empty the part prepared from that content, and
// the quoted-printable flag is worked out again after the last item.
struct ClearRow {
  // Spellings in upper case, because clear() upper-cases the item before it compares; a keyword
  // with a small letter would match nothing. The list only points at its array, so a row must not
  // be kept beyond the table.
  std::initializer_list<const char *> keywords;
  const char *reportName;
  std::function<void(SMTPEmail &)> clear;
};

} // namespace

void SMTPEmail::clearAll() {
  qpEncodeText_ = false;
  localHost_.clear();
  messageDateTime_.setToCurrent();
  uniqueID_.clear();
  messageID_.clear();
  xMailer_.clear();
  // The one text field that gets a value here instead of being emptied.
  mimeVersion_ = "1.0"_uc;
  userTextContentType_.clear();
  userHTMLContentType_.clear();
  userTextTransferEncoding_.clear();
  userHTMLTransferEncoding_.clear();
  from_.clear();
  replyTos_.clear();
  subject_.clear();
  charSet_ = -1;
  priority_ = priorityNormal;
  tos_.clear();
  ccs_.clear();
  bccs_.clear();
  extraHeaders_.clear();
  headers_.clear();
  for (ucstringlist *list : {&textContent_, &htmlContent_, &textContentHeader_, &htmlContentHeader_,
                             &textContentFooter_, &htmlContentFooter_})
    list->clear();
  attachments_.clear();
  htmlInlineImages_.clear();
  recID_.clear();
  defaultXMailer_.clear();
  // Prepared parts come from the lists emptied above, so they go too; otherwise the next transfer
  // could still find old content in them.
  dropAllPreparedParts();
  htmlInlineImageNames_.clear();
  // State, queued states and line index belong together: a queue or index left from a half-written
  // message would send the restarted writer into the middle of the next one.
  getLineState_ = getLineStart;
  nextGetLineState_.clear();
  getLineIndex_ = 0;
  getLineError_.clear();
}

// Items run in list order, and a repeated one simply clears again and is named twice. The list
// "to", "", "foo", "Subject" answers "Tos; Subject. WARNING: Unknown Clear Items Specified: foo."
// because the empty item is passed over silently.
ucstring SMTPEmail::clear(const ucstringlist &items) {
  if (stringlistIsBlank(items)) {
    clearAll();
    return "All."_uc;
  }
  // The table is built inside the member function because its lambdas need this function's access
  // to the private fields. No keyword stands in two rows, so the order of rows does not matter;
  // keep it so, since the search below would take the last match.
  const ClearRow rows[] = {
      {{"FROM"}, "From", [](SMTPEmail &message) { message.from_.clear(); }},
      {{"REPLYTO", "REPLY-TO", "REPLY TO"},
       "Reply-To",
       [](SMTPEmail &message) { message.replyTos_.clear(); }},
      {{"SUBJECT"}, "Subject", [](SMTPEmail &message) { message.subject_.clear(); }},
      {{"PRIORITY"}, "Priority", [](SMTPEmail &message) { message.priority_ = priorityNormal; }},
      {{"RECORDID", "RECID", "RECORD ID"},
       "Record ID",
       [](SMTPEmail &message) { message.recID_.clear(); }},
      {{"TEXT-CONTENT-TYPE"},
       "Text-Content-Type",
       [](SMTPEmail &message) { message.userTextContentType_.clear(); }},
      {{"HTML-CONTENT-TYPE"},
       "HTML-Content-Type",
       [](SMTPEmail &message) { message.userHTMLContentType_.clear(); }},
      {{"TEXT-CONTENT-TRANSFER-ENCODING"},
       "Text-Content-Transfer-Encoding",
       [](SMTPEmail &message) { message.userTextTransferEncoding_.clear(); }},
      {{"HTML-CONTENT-TRANSFER-ENCODING"},
       "HTML-Content-Transfer-Encoding",
       [](SMTPEmail &message) { message.userHTMLTransferEncoding_.clear(); }},
      {{"TO", "TOS"}, "Tos", [](SMTPEmail &message) { message.tos_.clear(); }},
      {{"CC", "CCS"}, "CCs", [](SMTPEmail &message) { message.ccs_.clear(); }},
      {{"BCC", "BCCS"}, "BCCs", [](SMTPEmail &message) { message.bccs_.clear(); }},
      {{"RECIPIENT", "RECIPIENTS"},
       "Recipients",
       [](SMTPEmail &message) { message.clearRecipients(recipientAll); }},
      {{"EXTRAHEADERS", "EXTRA HEADERS", "EMAILHEADERS", "EMAIL HEADERS"},
       "Email Headers",
       [](SMTPEmail &message) { message.extraHeaders_.clear(); }},
      {{"TEXTBODY", "TEXT BODY"},
       "Text Body",
       [](SMTPEmail &message) {
         message.textContent_.clear();
         // Header, body and footer share one prepared part, so clearing one of the three discards
         // the whole part.
         message.textPart_.clear();
       }},
      {{"TEXTHEADER", "TEXT HEADER"},
       "Text Header",
       [](SMTPEmail &message) {
         message.textContentHeader_.clear();
         message.textPart_.clear();
       }},
      {{"TEXTFOOTER", "TEXT FOOTER"},
       "Text Footer",
       [](SMTPEmail &message) {
         message.textContentFooter_.clear();
         message.textPart_.clear();
       }},
      {{"TEXT", "TEXT-RELATED", "TEXT RELATED"},
       "Text-Related",
       [](SMTPEmail &message) {
         message.textContent_.clear();
         message.textContentHeader_.clear();
         message.textContentFooter_.clear();
         message.textPart_.clear();
       }},
      {{"HTMLBODY", "HTML BODY"},
       "HTML Body",
       [](SMTPEmail &message) {
         message.htmlContent_.clear();
         message.htmlPart_.clear();
       }},
      {{"HTMLHEADER", "HTML HEADER"},
       "HTML Header",
       [](SMTPEmail &message) {
         message.htmlContentHeader_.clear();
         message.htmlPart_.clear();
       }},
      {{"HTMLFOOTER", "HTML FOOTER"},
       "HTML Footer",
       [](SMTPEmail &message) {
         message.htmlContentFooter_.clear();
         message.htmlPart_.clear();
       }},
      {{"HTML", "HTML-RELATED", "HTML RELATED"},
       "HTML-Related",
       [](SMTPEmail &message) {
         message.htmlContent_.clear();
         message.htmlContentHeader_.clear();
         message.htmlContentFooter_.clear();
         message.htmlPart_.clear();
       }},
      {{"ATTACH", "ATTACHMENTS"},
       "Attachments",
       [](SMTPEmail &message) { message.clearAttachments(); }},
      {{"HTMLIMAGES", "HTML IMAGES"},
       "HTML Images",
       [](SMTPEmail &message) {
         message.clearInlineImages(inlineImageHTML);
         message.htmlInlineImageNames_.clear();
       }},
  };

  ucstring report;
  ucstring unknown;
  for (const ucstring &item : items) {
    const ucstring trimmed = stringTrim(item);
    const ucstring key = stringUpperCase(trimmed);
    const ClearRow *match = nullptr;
    for (const ClearRow &row : rows) {
      for (const char *keyword : row.keywords) {
        if (key == ucstringFromUTF8CStr(keyword))
          match = &row;
      }
    }
    if (match != nullptr) {
      match->clear(*this);
      if (!report.empty())
        report += "; "_uc;
      report += ucstringFromUTF8CStr(match->reportName);
    } else if (!trimmed.empty()) {
      if (!unknown.empty())
        unknown += "; "_uc;
      unknown += trimmed;
    }
  }
  // Runs once after the loop, as the flag must reflect the text left when every item has been
  // applied.
  recomputeQPEncodeText();
  if (report.empty())
    report = "Nothing"_uc;
  if (!unknown.empty())
    report += ". WARNING: Unknown Clear Items Specified: "_uc + unknown;
  return report + "."_uc;
}
