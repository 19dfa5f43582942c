// One MIME part of the message being written: the text part, the HTML part, or one attachment
// or inline image. Makes its part header lines, encodes and wraps its lines one at a time, keeps
// the encoded lines for a later send of the same message, and streams a file in base64.
#pragma once

#include <memory>
#include <string>

#include "mailplugin/files/HLXFileRef.h"
#include "mailplugin/files/HLXFileStream.h"
#include "mailplugin/mail/HTMLImageReferences.h"
#include "mailplugin/mail/SMTPEmailEncoder.h"
#include "mailplugin/mail/SMTPEmailTypes.h"
#include "mailplugin/text/Base64BlockEncoder.h"
#include "mailplugin/text/stringlist.h"

class SMTPEmailPart {
public:
  SMTPEmailPart();
  // Copies a part that has no open file or buffers (as right after setupAttachment).
  SMTPEmailPart(const SMTPEmailPart &source);
  SMTPEmailPart &operator=(const SMTPEmailPart &) = delete;
  ~SMTPEmailPart();

  // Back to the state of a new part: caches, headers and status emptied, file closed.
  void clear();

  // Text part.
  void setupTextContent(SMTPEmailEncoder *encoder, short charSet, const std::string &contentType,
                        const std::string &transferEncoding, int lineBreak, bool qp);
  void startTextContent(SMTPContentPart part, const ucstringlist *lines);
  // Writes the next output line of the piece; true while more lines follow.
  bool encodeTextContentLine(SMTPContentPart part, std::string *line);
  void clearTextContent(SMTPContentPart part);

  // HTML part.
  void setupHTMLContent(SMTPEmailEncoder *encoder, short charSet, const std::string &contentType,
                        const std::string &transferEncoding, int lineBreak);
  void startHTMLContent(SMTPContentPart part, const ucstringlist *lines);
  bool encodeHTMLContentLine(SMTPContentPart part, std::string *line, const stringlist *imageNames);
  void clearHTMLContent(SMTPContentPart part);

  // Attachments and inline images. The entry is a path, optionally preceded by a display name
  // and "="; the display name is written in the character set when it holds the name exactly,
  // else in UTF-8. An inline image's Content-ID is made of its reference name in
  // referenceCharSet (the HTML part's), or in charSet when that is negative.
  void setupAttachment(SMTPEmailEncoder *encoder, SMTPAttachmentType type, const ucstring &entry,
                       short charSet, int index, short referenceCharSet = -1);
  // An inline image's reference name in the message's character set: the trimmed text before
  // the entry's "=", else the file name of the entry.
  std::string referenceName(const ucstring &entry, short charSet) const;
  // Opens the file; a failure is kept as the part's error text.
  void startAttachment();
  // Writes the next base64 block; true while more follow. A read that falls short of the size
  // the file had when it was opened ends the part with an error text.
  bool encodeAttachmentLine(std::string *line);

  // The content type of a file name: the ContentTypes preference, then the built-in table.
  static std::string guessContentType(const ucstring &fileName);

  void updateStatus(const ucstring &text);

  const stringlist &partHeaders() const { return partHeaders_; }
  const stringlist &header() const { return header_; }
  const stringlist &body() const { return body_; }
  const stringlist &footer() const { return footer_; }
  bool headerEncoded() const { return headerEncoded_; }
  bool bodyEncoded() const { return bodyEncoded_; }
  bool footerEncoded() const { return footerEncoded_; }
  short charSet() const { return charSet_; }
  bool qpEncode() const { return qpEncode_; }
  bool formatFlowed() const { return formatFlowed_; }
  int lineBreak() const { return lineBreak_; }
  const HLXFileRef &originalFile() const { return originalFile_; }
  const ucstring &status() const { return status_; }
  short statusPercentage() const { return statusPercentage_; }
  // Why the attachment could not be written; empty while it can.
  const ucstring &errorText() const { return errorText_; }

private:
  stringlist &cacheOf(SMTPContentPart part);
  bool &encodedFlagOf(SMTPContentPart part);
  void setupCommon(SMTPEmailEncoder *encoder, short charSet, int lineBreak, bool qp);
  void startContent(SMTPContentPart part, const ucstringlist *lines);
  bool encodeContentLine(SMTPContentPart part, std::string *line, bool html,
                         const stringlist *imageNames);
  // The next source line, split at any line break it holds.
  bool takeSourceLine(ucstring *line);
  bool sourceLinesRemain() const;
  std::string nextTextLine();
  std::string nextHTMLLine(const stringlist *imageNames);
  std::string cutLine(int reserve);
  ucstring contentStatus(SMTPContentPart part, bool html) const;
  void closeFile();
  enum class AttachmentFailure { missing, unopenable, unreadable };
  // Keeps the error text of the attached file's failure and closes it.
  void failAttachment(AttachmentFailure failure);

  SMTPEmailEncoder *encoder_ = nullptr;
  const ucstringlist *workingList_ = nullptr;
  size_t workingListPosition_ = 0;
  ucstringlist pendingSourceLines_;
  std::string workingStr_;
  stringlist header_;
  stringlist body_;
  stringlist footer_;
  size_t encodedLinePosition_ = 0;
  short charSet_ = 2;
  HLXFileRef originalFile_;
  bool headerEncoded_ = false;
  bool bodyEncoded_ = false;
  bool footerEncoded_ = false;
  bool qpEncode_ = false;
  bool formatFlowed_ = false;
  bool html_ = false;
  HTMLImageTagState imageTagState_;
  int lineBreak_ = 76;
  SMTPAttachmentType attachmentType_ = attachmentFile;
  ucstring statusFileName_;
  int64_t statusSize_ = 0;
  int64_t statusPosition_ = 0;
  std::unique_ptr<HLXFileStream> readFileStream_;
  stringlist partHeaders_;
  ucstring status_;
  short statusPercentage_ = 0;
  ucstring errorText_;
  std::unique_ptr<unsigned char[]> attachInput_;
  std::unique_ptr<char[]> attachEncoded_;
  Base64EncodeState base64EncodeState_{};
};
