// The one e-mail message a host session composes: recipients, sender, subject, character set,
// priority, extra headers, the grid of text and HTML bodies with their headers and footers,
// attachments and inline images, each falling back to the preferences; clearing by keyword; the
// checks before a transfer; the MIME writer that hands the message out line by line.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <string>

#include "mailplugin/mail/SMTPEmailEncoder.h"
#include "mailplugin/mail/SMTPEmailPart.h"
#include "mailplugin/mail/SMTPEmailTypes.h"
#include "mailplugin/mail/SMTPSendValues.h"
#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/stringlist.h"

// The writer's states; 13 and 18 are unused.
enum SMTPEmailGetLineState : int32_t {
  getLineStart = 0,
  getLineHeaders = 1,
  getLineMixedHeader = 2,
  getLineRelatedHeader = 3,
  getLineAlternativeHeader = 4,
  getLineBanner = 5,
  getLineMixedBoundary = 6,
  getLineRelatedBoundary = 7,
  getLineAlternativeBoundary = 8,
  getLineTextPartHeaders = 9,
  getLineTextHeader = 10,
  getLineTextBody = 11,
  getLineTextFooter = 12,
  getLineHTMLPartHeaders = 14,
  getLineHTMLHeader = 15,
  getLineHTMLBody = 16,
  getLineHTMLFooter = 17,
  getLineAttachmentHeaders = 19,
  getLineAttachmentData = 20,
  getLineInlineImageHeaders = 21,
  getLineInlineImageData = 22,
  getLineClosingAlternative = 23,
  getLineClosingRelated = 24,
  getLineClosingMixed = 25,
  getLineEnd = 26,
};

using SMTPEmailPartList = std::list<SMTPEmailPart>;

class SMTPEmail {
public:
  SMTPEmail();
  SMTPEmail(const SMTPEmail &) = delete;
  SMTPEmail &operator=(const SMTPEmail &) = delete;
  ~SMTPEmail();

  // Recipients.
  void clearRecipients(SMTPRecipientType type);
  void addToRecipients(SMTPRecipientType type, const ucstring &address);
  void addToRecipients(SMTPRecipientType type, const ucstringlist &addresses);
  void setRecipients(SMTPRecipientType type, const ucstringlist &addresses);
  ucstringlist getRecipients(SMTPRecipientType type) const;
  bool haveRecipients(SMTPRecipientType type) const;
  // The envelope recipients: the bare addresses of To, then CC, then BCC.
  stringlist getSMTPRecipients() const;

  // Sender and Reply-To.
  void clearFrom();
  void setFrom(const ucstring &from);
  void _setFrom(const ucstring &from) { from_ = from; }
  const ucstring &from() const { return from_; }
  // The sender, else the From preference, trimmed.
  ucstring getFrom() const;
  // The bare envelope sender.
  std::string getSMTPFrom() const;
  // True when the message has no sender to send from: no From and no From preference, or one
  // whose envelope sender is empty or a placeholder address, with a display name or without.
  bool hasPlaceholderSender() const;
  // Splits a mailbox text (UTF-8) into its display name, its address part and its trailing text,
  // as RFC 5322 reads them (splitMailboxText); the headers and the envelope read mailboxes so.
  static void splitEmailAddress(const std::string &mailbox, std::string *name, std::string *address,
                                std::string *trailer);
  void clearReplyTos();
  void setReplyTos(const ucstringlist &replyTos);

  // Subject.
  void clearSubject();
  void addToSubject(const ucstring &text);
  void setSubject(const ucstring &text);
  const ucstring &subject() const { return subject_; }
  ucstring getSubject() const;

  // Character set.
  void setCharSet(short code);
  ucstring setCharSet(const ucstring &name);
  short charSet() const { return charSet_; }
  short getCharSet() const;

  // Priority.
  void setPriority(SMTPPriority priority) { priority_ = priority; }
  SMTPPriority priority() const { return priority_; }
  int32_t getPriority() const;

  // Extra headers, each a name, "=" and a value.
  void addToExtraHeaders(const ucstringlist &headers);
  void getExtraHeaders(ucstringlist *out) const;
  const ucstringlist &extraHeaders() const { return extraHeaders_; }

  // The content grid.
  void clearContent(SMTPContentType type, SMTPContentPart part);
  void addToContent(SMTPContentType type, SMTPContentPart part, const ucstringlist &lines);
  void setContent(SMTPContentType type, SMTPContentPart part, const ucstringlist &lines);
  // The list to send for that piece, the message's own, or null when none is to be sent.
  ucstringlist *getMutableContent(SMTPContentType type, SMTPContentPart part);
  // The message's own list of that piece, or null for a pair outside the grid.
  const ucstringlist *content(SMTPContentType type, SMTPContentPart part) const;

  // Attachments.
  void clearAttachments();
  void addToAttachments(const ucstring &entry);
  void addToAttachments(const ucstringlist &entries);
  void setAttachments(const ucstringlist &entries);
  ucstringlist *getMutableAttachments();
  const ucstringlist &attachments() const { return attachments_; }

  // Inline images of the HTML part; other types do nothing.
  void clearInlineImages(SMTPInlineImageType type);
  void addToInlineImages(SMTPInlineImageType type, const ucstring &entry);
  void addToInlineImages(SMTPInlineImageType type, const ucstringlist &entries);
  const ucstringlist &htmlInlineImages() const { return htmlInlineImages_; }

  // Clears what the keywords name, everything for a blank list; answers the report.
  ucstring clear(const ucstringlist &items);

  // The checks before a transfer; each answers an error text, empty when the message may go.
  ucstring checkAttachments() const;
  // Refuses entries that name a folder, pipe, device or socket, which no attachment can be read
  // from (looked at, not opened); a missing file is left for the check before the transfer.
  static ucstring checkAttachmentKinds(const ucstringlist &entries);
  ucstring checkInlineImages(SMTPInlineImageType type) const;
  ucstring prepareEmail();

  // The header block.
  void extractSpecialHeaders();
  std::string createRFC822Date(const HLXDateTime &when) const;
  std::string createUniqueID() const;
  std::string createMessageID() const;
  void createHeaders();

  // The writer: the next line of the message; *addCRLF false when the caller must not end it.
  std::string getLine(bool *addCRLF);
  void getStatus(ucstring *text, short *percent) const;
  // Why the message could not be written whole; empty while it can. Kept until prepareEmail.
  const ucstring &getLineError() const { return getLineError_; }

  // Fields the transport, the host functions and the tests reach.
  bool qpEncodeText() const { return qpEncodeText_; }
  HLXDateTime &mutableMessageDateTime() { return messageDateTime_; }
  const HLXDateTime &messageDateTime() const { return messageDateTime_; }
  const std::string &uniqueID() const { return uniqueID_; }
  const std::string &messageID() const { return messageID_; }
  const ucstring &xMailer() const { return xMailer_; }
  const ucstring &mimeVersion() const { return mimeVersion_; }
  const std::string &userTextContentType() const { return userTextContentType_; }
  const std::string &userHTMLContentType() const { return userHTMLContentType_; }
  const std::string &userTextTransferEncoding() const { return userTextTransferEncoding_; }
  const std::string &userHTMLTransferEncoding() const { return userHTMLTransferEncoding_; }
  const ucstringlist &tos() const { return tos_; }
  const ucstringlist &ccs() const { return ccs_; }
  const ucstringlist &bccs() const { return bccs_; }
  const ucstringlist &replyTos() const { return replyTos_; }
  const stringlist &headers() const { return headers_; }
  const stringlist &htmlInlineImageNames() const { return htmlInlineImageNames_; }
  const SMTPEmailPart &textPart() const { return textPart_; }
  const SMTPEmailPart &htmlPart() const { return htmlPart_; }
  const SMTPEmailPartList &attachmentPartList() const { return attachmentPartList_; }
  const SMTPEmailPartList &htmlInlineImagePartList() const { return htmlInlineImagePartList_; }
  SMTPEmailGetLineState getLineState() const { return getLineState_; }
  SMTPSendValues &mutableSendValues() { return sendValues_; }
  const SMTPSendValues &sendValues() const { return sendValues_; }
  void setLocalHost(const std::string &host) { localHost_ = host; }
  const std::string &localHost() const { return localHost_; }
  void setRecID(const std::string &recID) { recID_ = recID; }
  const std::string &recID() const { return recID_; }
  void setDefaultXMailer(const ucstring &text) { defaultXMailer_ = text; }
  const ucstring &defaultXMailer() const { return defaultXMailer_; }
  void setLineBreak(int32_t width) { lineBreak_ = width; }
  int32_t lineBreak() const { return lineBreak_; }

private:
  ucstringlist *contentList(SMTPContentType type, SMTPContentPart part);
  void dropPreparedContent(SMTPContentType type, SMTPContentPart part);
  void recomputeQPEncodeText();
  void dropAllPreparedParts();
  void clearAll();
  // Refuses a message that would put a line break or NUL into a header or the envelope.
  ucstring checkHeaderInjection() const;
  // Refuses a message with a recipient whose entry gives the envelope no address, which would be
  // left out of a transfer that reports success.
  ucstring checkEnvelopeRecipients() const;
  // Writer steps.
  void startMessage();
  void addPreparedParts(SMTPAttachmentType type, const ucstringlist &entries, int *counter);
  void setupTextPart();
  // Whether a line of the text part holds a run without blanks that wrapping cannot keep whole.
  bool hasRunTooLongToWrap(const ucstringlist &lines) const;
  void setupHTMLPart();
  // The character set of the text or HTML part: the message's when it holds every line of the
  // part's header, body and footer exactly, else UTF-8.
  short contentCharSet(SMTPContentType type);
  void startContent(SMTPContentType type);
  void nextContentPiece(SMTPContentType type, SMTPContentPart finished);
  std::string contentLine(SMTPContentType type, SMTPContentPart piece);
  void pushState(SMTPEmailGetLineState state) { nextGetLineState_.push_back(state); }
  void popState();
  std::string attachmentHeaders(bool inlineImage, bool *replace);
  std::string attachmentData(bool inlineImage, bool *addCRLF);
  // Ends the message: the error stays readable, the writer returns "." from now on.
  std::string failWriting(const ucstring &error);

  bool qpEncodeText_ = false;
  HLXDateTime messageDateTime_;
  std::string uniqueID_;
  std::string messageID_;
  ucstring xMailer_;
  ucstring mimeVersion_;
  std::string userTextContentType_;
  std::string userHTMLContentType_;
  std::string userTextTransferEncoding_;
  std::string userHTMLTransferEncoding_;
  ucstringlist tos_;
  ucstringlist ccs_;
  ucstringlist bccs_;
  ucstring from_;
  ucstringlist replyTos_;
  ucstring subject_;
  short charSet_ = -1;
  SMTPPriority priority_ = priorityNormal;
  ucstringlist extraHeaders_;
  stringlist headers_;
  ucstringlist textContent_;
  ucstringlist htmlContent_;
  ucstringlist textContentHeader_;
  ucstringlist htmlContentHeader_;
  ucstringlist textContentFooter_;
  ucstringlist htmlContentFooter_;
  ucstringlist attachments_;
  ucstringlist htmlInlineImages_;
  stringlist htmlInlineImageNames_;
  SMTPEmailEncoder encoder_;
  SMTPEmailPart textPart_;
  SMTPEmailPart htmlPart_;
  SMTPEmailPartList attachmentPartList_;
  SMTPEmailPartList htmlInlineImagePartList_;
  SMTPEmailGetLineState getLineState_ = getLineStart;
  std::deque<SMTPEmailGetLineState> nextGetLineState_;
  uint32_t getLineIndex_ = 0;
  bool haveTextBody_ = false;
  bool haveHTMLBody_ = false;
  bool sentMIMEBanner_ = false;
  SMTPSendValues sendValues_;
  std::string localHost_;
  std::string recID_;
  ucstring defaultXMailer_;
  int32_t lineBreak_ = 76;
  SMTPEmailPartList::iterator currentAttachmentPart_;
  SMTPEmailPartList::iterator currentInlineImagePart_;
  ucstring getLineError_;
  // The character set of the message being written, read once at its start, and those of its
  // text and HTML parts.
  short writingCharSet_ = 2;
  short textCharSet_ = 2;
  short htmlCharSet_ = 2;
  // The HTML character set the inline-image parts were prepared for.
  short inlineImagesCharSet_ = -1;
};
