// The MIME writer: chooses the structure from what the message holds and hands the message out
// one line per call, with the framing, the parts and the base64 data of the files.
#include <initializer_list>
#include <string>

#include "mailplugin/core/Debug.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/JoinedLiterals.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

// Writes a message as a state machine: each getLine call handles getLineState_ and returns one
// line or base64 block. startMessage fixes the IDs, character sets and parts and chooses the
// outermost structure. States still to come wait on the stack nextGetLineState_, pushed last step
// first, and popState takes the next one. A multipart header pushes the steps of its own level,
// which is how mixed, related and alternative nest. Framing lines carry a placeholder that getLine
// replaces with the message's unique ID. A failure empties the stack and leaves its reason in
// getLineError_.
constexpr auto kMixedHeader =
    joinedLiterals("Content-Type: multipart/mixed;\r\n    boundary=\"= Multipart Mixed Boundary ",
                   kUniqueIDPlaceholder, "\"\r\n");
constexpr auto kRelatedHeader = joinedLiterals(
    "Content-Type: multipart/related;\r\n    boundary=\"= Multipart Related Boundary ",
    kUniqueIDPlaceholder, "\"\r\n");
constexpr auto kAlternativeHeader = joinedLiterals(
    "Content-Type: multipart/alternative;\r\n    boundary=\"= Multipart Alternative Boundary ",
    kUniqueIDPlaceholder, "\"\r\n");
constexpr char kBanner[] = "This is a Multipart MIME Message.\r\n";
// A run without blanks this long meets the line cutters' hard cut at 990 bytes (or a little
// before it, where an ISO-2022-JP line must end in single-byte mode).
constexpr size_t kLongestWrappableRun = 980;
// Each delimiter is "--" followed by exactly the boundary value of the matching header above, so
// both literals have to change together. The words Mixed, Related and Alternative keep nested
// levels apart, as all three share one unique ID.
constexpr auto kMixedBoundary =
    joinedLiterals("--= Multipart Mixed Boundary ", kUniqueIDPlaceholder);
constexpr auto kRelatedBoundary =
    joinedLiterals("--= Multipart Related Boundary ", kUniqueIDPlaceholder);
constexpr auto kAlternativeBoundary =
    joinedLiterals("--= Multipart Alternative Boundary ", kUniqueIDPlaceholder);

// The placeholder as the replacement of every line takes it, made on the first message sent.
const std::string &placeholder() {
  static const std::string text = kUniqueIDPlaceholder;
  return text;
}

} // namespace

// The bottom entry is not taken off: with one entry left, or none, the state becomes getLineEnd.
// The line index restarts because the header states count their lines with it.
void SMTPEmail::popState() {
  if (nextGetLineState_.size() > 1) {
    getLineState_ = nextGetLineState_.back();
    nextGetLineState_.pop_back();
  } else {
    getLineState_ = getLineEnd;
  }
  getLineIndex_ = 0;
}

// Returns the same "." that the end state gives, so it is the error text that tells a broken
// message from a finished one. With the stack emptied no closing boundary follows.
std::string SMTPEmail::failWriting(const ucstring &error) {
  getLineError_ = error;
  if (debugMode() != debugModeOff)
    debugOutput("SMTPEmail", 0, "Message not written: "_uc + error);
  nextGetLineState_.clear();
  getLineState_ = getLineEnd;
  return ".";
}

// The caller's counter runs on from the message's own entries to the default ones, so part numbers
// do not repeat within a kind. Blank entries are skipped without using up a number.
void SMTPEmail::addPreparedParts(SMTPAttachmentType type, const ucstringlist &entries,
                                 int *counter) {
  const bool inlineImage = type == attachmentInlineImage;
  SMTPEmailPartList &parts = inlineImage ? htmlInlineImagePartList_ : attachmentPartList_;
  ucstringlist &record = inlineImage ? sendValues_.inlineImages : sendValues_.attachments;
  for (const ucstring &entry : entries) {
    if (stringTrim(entry).empty())
      continue;
    record.push_back(entry);
    SMTPEmailPart &part = parts.emplace_back();
    part.setupAttachment(&encoder_, type, entry, writingCharSet_, *counter, htmlCharSet_);
    if (inlineImage)
      htmlInlineImageNames_.push_back(part.referenceName(entry, htmlCharSet_));
    ++*counter;
  }
}

// Measures bytes after encoding, since the limit is in bytes: in UTF-8, 327 characters of three
// bytes make 981 and reach it, while 326 make 978 and do not. Every source line starts a new run,
// and a tab counts as part of a run.
bool SMTPEmail::hasRunTooLongToWrap(const ucstringlist &lines) const {
  for (const ucstring &line : lines) {
    std::string bytes = encoder_.encodeLineWithCharSet(line, textCharSet_);
    if (effectiveCharSet(textCharSet_) == charSetISO2022JP)
      bytes = encoder_.jpEncodeLine(bytes);
    size_t run = 0;
    for (const char byte : bytes) {
      run = byte == ' ' || byte == '\r' || byte == '\n' ? 0 : run + 1;
      if (run >= kLongestWrappableRun)
        return true;
    }
  }
  return false;
}

// Has to run before getLineTextPartHeaders reads the part's headers, as the choice of encoding is
// made here. Header, body and footer share one part, so one piece that needs quoted-printable
// decides for all three.
void SMTPEmail::setupTextPart() {
  // The flag follows what is about to be written: merged values and preference headers too.
  // ISO-2022-JP text is 7-bit as it is; any text with a run of characters that wrapping could
  // only cut by inserting a line break goes quoted-printable, whose soft breaks readers remove.
  const bool japanese = effectiveCharSet(textCharSet_) == charSetISO2022JP;
  bool qp = false;
  for (const SMTPContentPart piece : {contentPartHeader, contentPartBody, contentPartFooter}) {
    const ucstringlist *list = getMutableContent(contentTypeText, piece);
    qp = qp || (list != nullptr &&
                ((!japanese && needsQuotedPrintable(*list)) || hasRunTooLongToWrap(*list)));
  }
  qpEncodeText_ = qp;
  textPart_.setupTextContent(&encoder_, textCharSet_, userTextContentType_,
                             userTextTransferEncoding_, lineBreak_, qp);
}

void SMTPEmail::setupHTMLPart() {
  htmlPart_.setupHTMLContent(&encoder_, htmlCharSet_, userHTMLContentType_,
                             userHTMLTransferEncoding_, lineBreak_);
}

// One part has one character set, so a single piece that the message's set cannot hold moves the
// whole part to UTF-8. Text and HTML are judged apart: the text part can go to UTF-8 while the
// HTML part stays in the message's set.
short SMTPEmail::contentCharSet(SMTPContentType type) {
  for (const SMTPContentPart piece : {contentPartHeader, contentPartBody, contentPartFooter}) {
    const ucstringlist *list = getMutableContent(type, piece);
    if (list == nullptr || encoder_.charSetHolding(*list, writingCharSet_) == writingCharSet_)
      continue;
    if (debugMode() != debugModeOff)
      debugOutput("SMTPEmail", 0,
                  "Written in UTF-8, as " + charSetLabel(writingCharSet_) +
                      " cannot hold it: the " + (type == contentTypeHTML ? "HTML" : "text") +
                      " part");
    return charSetUTF8;
  }
  return writingCharSet_;
}

// Called by getLine when the state is getLineStart. writingCharSet_ must be known before
// contentCharSet reads it, and htmlCharSet_ before the image parts are prepared with it.
void SMTPEmail::startMessage() {
  extractSpecialHeaders();
  messageDateTime_.setToCurrent();
  uniqueID_ = createUniqueID();
  messageID_ = createMessageID();
  createHeaders();
  writingCharSet_ = getCharSet();
  textCharSet_ = contentCharSet(contentTypeText);
  htmlCharSet_ = contentCharSet(contentTypeHTML);
  haveTextBody_ = !stringlistIsBlank(textContent_);
  haveHTMLBody_ = !stringlistIsBlank(htmlContent_);
  getLineError_.clear();

  ucstringlist defaultAttachments;
  ucstringlist defaultImages;
  {
    ScopedPreferences preferences("SMTPEmail");
    if (preferences.store() != nullptr) {
      preferences.store()->listPref("Attachments"_uc, &defaultAttachments);
      preferences.store()->listPref("HTMLImages"_uc, &defaultImages);
    }
  }
  // Parts left from an earlier send are used again and the entries are not read, so a changed list
  // shows only after the part list has been emptied. The record then holds the files' last path
  // items instead of the entries.
  if (!attachmentPartList_.empty()) {
    for (const SMTPEmailPart &part : attachmentPartList_)
      sendValues_.attachments.push_back(part.originalFile().getLastItem(pathStyleStored));
  } else {
    int counter = 0;
    addPreparedParts(attachmentFile, attachments_, &counter);
    addPreparedParts(attachmentFile, defaultAttachments, &counter);
  }
  // The images' reference names are matched against the HTML part's bytes, so parts prepared
  // for HTML in another character set are prepared again.
  if (inlineImagesCharSet_ != htmlCharSet_) {
    htmlInlineImagePartList_.clear();
    inlineImagesCharSet_ = htmlCharSet_;
  }
  if (!htmlInlineImagePartList_.empty()) {
    for (const SMTPEmailPart &part : htmlInlineImagePartList_)
      sendValues_.inlineImages.push_back(part.originalFile().getLastItem(pathStyleStored));
  } else {
    htmlInlineImageNames_.clear();
    int counter = 0;
    addPreparedParts(attachmentInlineImage, htmlInlineImages_, &counter);
    addPreparedParts(attachmentInlineImage, defaultImages, &counter);
  }
  currentAttachmentPart_ = attachmentPartList_.begin();
  currentInlineImagePart_ = htmlInlineImagePartList_.begin();

  getLineIndex_ = 0;
  nextGetLineState_.clear();
  sentMIMEBanner_ = false;
  const size_t attachments = attachmentPartList_.size();
  const size_t images = htmlInlineImagePartList_.size();
  const bool text = haveTextBody_;
  const bool html = haveHTMLBody_;
  // The bottom of the stack, which popState falls back to. With no body and no file nothing is
  // pushed above it, so the message ends after its headers.
  pushState(getLineEnd);
  // A single attachment is the whole message only when nothing else would be lost.
  if (attachments >= 1 && (text || html || attachments >= 2 || images >= 1)) {
    pushState(getLineMixedHeader);
  } else if (attachments == 1) {
    pushState(getLineAttachmentHeaders);
  } else if (images >= 1) {
    pushState(getLineRelatedHeader);
  } else if (text && html) {
    pushState(getLineAlternativeHeader);
  } else if (text) {
    pushState(getLineTextPartHeaders);
    setupTextPart();
  } else if (html) {
    pushState(getLineHTMLPartHeaders);
    setupHTMLPart();
  }
  getLineState_ = getLineHeaders;
}

// A blank header piece is passed over by reporting it as finished, which leads straight to the
// body.
void SMTPEmail::startContent(SMTPContentType type) {
  const bool html = type == contentTypeHTML;
  ucstringlist &record = html ? sendValues_.htmlBody : sendValues_.textBody;
  SMTPEmailPart &part = html ? htmlPart_ : textPart_;
  auto begin = [&](SMTPContentPart piece, ucstringlist *list, SMTPEmailGetLineState state) {
    record.insert(record.end(), list->begin(), list->end());
    getLineState_ = state;
    if (html)
      part.startHTMLContent(piece, list);
    else
      part.startTextContent(piece, list);
  };
  ucstringlist *header = getMutableContent(type, contentPartHeader);
  if (header != nullptr && !stringlistIsBlank(*header)) {
    begin(contentPartHeader, header, html ? getLineHTMLHeader : getLineTextHeader);
    return;
  }
  nextContentPiece(type, contentPartHeader);
}

// The body is started even when it is blank, but a blank footer is dropped. A missing body list
// ends the part without looking at the footer; after the footer no list is left, so popState goes
// on to the next step.
void SMTPEmail::nextContentPiece(SMTPContentType type, SMTPContentPart finished) {
  const bool html = type == contentTypeHTML;
  ucstringlist &record = html ? sendValues_.htmlBody : sendValues_.textBody;
  SMTPEmailPart &part = html ? htmlPart_ : textPart_;
  SMTPContentPart next = contentPartBody;
  ucstringlist *list = nullptr;
  if (finished == contentPartHeader) {
    list = getMutableContent(type, contentPartBody);
  } else if (finished == contentPartBody) {
    next = contentPartFooter;
    list = getMutableContent(type, contentPartFooter);
    if (list != nullptr && stringlistIsBlank(*list))
      list = nullptr;
  }
  if (list == nullptr) {
    popState();
    return;
  }
  record.insert(record.end(), list->begin(), list->end());
  const int offset = next == contentPartBody ? 1 : 2;
  // Relies on the enumeration placing the header, body and footer states right after the part
  // headers state, in that order: body is part headers + 2, footer is part headers + 3.
  getLineState_ = static_cast<SMTPEmailGetLineState>(
      (html ? getLineHTMLPartHeaders : getLineTextPartHeaders) + 1 + offset);
  if (html)
    part.startHTMLContent(next, list);
  else
    part.startTextContent(next, list);
}

// When the encoder reports no further line, the state moves on before the current line is
// returned, so the next call begins the following piece.
std::string SMTPEmail::contentLine(SMTPContentType type, SMTPContentPart piece) {
  std::string line;
  const bool more = type == contentTypeHTML
                        ? htmlPart_.encodeHTMLContentLine(piece, &line, &htmlInlineImageNames_)
                        : textPart_.encodeTextContentLine(piece, &line);
  if (!more)
    nextContentPiece(type, piece);
  return line;
}

// Hands out one header line per call. The call after the last one opens the file and returns an
// empty line, the blank line that MIME puts between a part's headers and its data; a file that
// cannot be opened gives the failure line instead.
std::string SMTPEmail::attachmentHeaders(bool inlineImage, bool *replace) {
  SMTPEmailPartList &parts = inlineImage ? htmlInlineImagePartList_ : attachmentPartList_;
  SMTPEmailPartList::iterator &current =
      inlineImage ? currentInlineImagePart_ : currentAttachmentPart_;
  if (current == parts.end())
    return failWriting(ucstringFromUTF8CStr(inlineImage ? "ERROR: HTML Image is not present."
                                                        : "ERROR: Attachment is not present."));
  if (getLineIndex_ < current->partHeaders().size()) {
    *replace = true;
    // Returned as a copy, so the stored line keeps its placeholder and a later send can put in its
    // own unique ID.
    return current->partHeaders()[getLineIndex_++];
  }
  getLineIndex_ = 0;
  getLineState_ = inlineImage ? getLineInlineImageData : getLineAttachmentData;
  current->startAttachment();
  if (!current->errorText().empty())
    return failWriting(current->errorText());
  return std::string();
}

// Returns one base64 block per call. The error text is looked at before the block is used, so a
// block from a failed read is not handed out.
std::string SMTPEmail::attachmentData(bool inlineImage, bool *addCRLF) {
  SMTPEmailPartList &parts = inlineImage ? htmlInlineImagePartList_ : attachmentPartList_;
  SMTPEmailPartList::iterator &current =
      inlineImage ? currentInlineImagePart_ : currentAttachmentPart_;
  if (current == parts.end())
    return failWriting(ucstringFromUTF8CStr(inlineImage ? "ERROR: HTML Image is not present."
                                                        : "ERROR: Attachment is not present."));
  std::string block;
  const bool more = current->encodeAttachmentLine(&block);
  if (!current->errorText().empty())
    return failWriting(current->errorText());
  if (more) {
    *addCRLF = false;
    return block;
  }
  ++current;
  if (current == parts.end()) {
    popState();
  } else {
    // Between two files the boundary comes next, with the following file's headers waiting on the
    // stack. Of two attachments, the first leads to boundary and headers, the second to popState,
    // which finds the closing state pushed by the mixed header.
    getLineState_ = inlineImage ? getLineRelatedBoundary : getLineMixedBoundary;
    getLineIndex_ = 0;
    pushState(inlineImage ? getLineInlineImageHeaders : getLineAttachmentHeaders);
  }
  return block;
}

// addCRLF may be null; it tells the caller whether the returned text still needs a line end. After
// the message has ended, each call returns ".".
std::string SMTPEmail::getLine(bool *addCRLF) {
  bool ignored = true;
  bool &crlf = addCRLF != nullptr ? *addCRLF : ignored;
  crlf = true;
  if (getLineState_ == getLineStart)
    startMessage();
  std::string line;
  bool replace = false;
  switch (getLineState_) {
  case getLineHeaders:
    if (getLineIndex_ < headers_.size()) {
      line = headers_[getLineIndex_++];
      replace = true;
      // Moves on together with the last header line, so no empty line follows it: the multipart or
      // part header lines still belong to the same header block.
      if (getLineIndex_ >= headers_.size())
        popState();
    } else {
      popState();
    }
    break;
  case getLineMixedHeader:
    // The literal ends in its own CRLF and the line-end flag stays true, which gives the blank
    // line that closes the header block.
    line = kMixedHeader.data();
    replace = true;
    // Pushed last step first. Text with one attachment is then written as banner, boundary, text
    // part, boundary, attachment, closing boundary.
    for (const SMTPEmailGetLineState state :
         {getLineClosingMixed, getLineAttachmentHeaders, getLineMixedBoundary})
      pushState(state);
    if (!htmlInlineImagePartList_.empty()) {
      // The bodies go inside the related part, whose own header state sets them up, so nothing is
      // set up here.
      pushState(getLineRelatedHeader);
      pushState(getLineMixedBoundary);
    } else if (haveTextBody_ && haveHTMLBody_) {
      pushState(getLineAlternativeHeader);
      pushState(getLineMixedBoundary);
    } else if (haveTextBody_) {
      pushState(getLineTextPartHeaders);
      pushState(getLineMixedBoundary);
      setupTextPart();
    } else if (haveHTMLBody_) {
      pushState(getLineHTMLPartHeaders);
      pushState(getLineMixedBoundary);
      setupHTMLPart();
    }
    currentAttachmentPart_ = attachmentPartList_.begin();
    getLineState_ = getLineBanner;
    break;
  case getLineRelatedHeader:
    line = kRelatedHeader.data();
    replace = true;
    for (const SMTPEmailGetLineState state :
         {getLineClosingRelated, getLineInlineImageHeaders, getLineRelatedBoundary})
      pushState(state);
    if (haveTextBody_ && haveHTMLBody_) {
      pushState(getLineAlternativeHeader);
    } else if (haveTextBody_) {
      // Without an HTML body the text body heads the related part, so it is not lost.
      pushState(getLineTextPartHeaders);
      setupTextPart();
    } else {
      pushState(getLineHTMLPartHeaders);
      setupHTMLPart();
    }
    pushState(getLineRelatedBoundary);
    currentInlineImagePart_ = htmlInlineImagePartList_.begin();
    getLineState_ = getLineBanner;
    break;
  case getLineAlternativeHeader:
    line = kAlternativeHeader.data();
    replace = true;
    // Popped in reverse, so the text comes before the HTML: in multipart/alternative the last form
    // a reader can show is the preferred one.
    for (const SMTPEmailGetLineState state :
         {getLineClosingAlternative, getLineHTMLPartHeaders, getLineAlternativeBoundary,
          getLineTextPartHeaders, getLineAlternativeBoundary})
      pushState(state);
    setupHTMLPart();
    setupTextPart();
    getLineState_ = getLineBanner;
    break;
  case getLineBanner:
    // Only the first multipart level carries the banner; a nested one returns an empty line in its
    // place.
    if (!sentMIMEBanner_) {
      line = kBanner;
      sentMIMEBanner_ = true;
    }
    popState();
    break;
  case getLineMixedBoundary:
  case getLineRelatedBoundary:
  case getLineAlternativeBoundary:
    line = getLineState_ == getLineMixedBoundary     ? kMixedBoundary.data()
           : getLineState_ == getLineRelatedBoundary ? kRelatedBoundary.data()
                                                     : kAlternativeBoundary.data();
    replace = true;
    popState();
    break;
  case getLineTextPartHeaders:
  case getLineHTMLPartHeaders: {
    const bool html = getLineState_ == getLineHTMLPartHeaders;
    const SMTPEmailPart &part = html ? htmlPart_ : textPart_;
    if (getLineIndex_ < part.partHeaders().size()) {
      line = part.partHeaders()[getLineIndex_++];
      replace = true;
    } else {
      getLineIndex_ = 0;
      startContent(html ? contentTypeHTML : contentTypeText);
    }
    break;
  }
  case getLineTextHeader:
  case getLineTextBody:
  case getLineTextFooter:
    line = contentLine(contentTypeText,
                       static_cast<SMTPContentPart>(getLineState_ == getLineTextHeader ? 1
                                                    : getLineState_ == getLineTextBody ? 0
                                                                                       : 2));
    break;
  case getLineHTMLHeader:
  case getLineHTMLBody:
  case getLineHTMLFooter:
    line = contentLine(contentTypeHTML,
                       static_cast<SMTPContentPart>(getLineState_ == getLineHTMLHeader ? 1
                                                    : getLineState_ == getLineHTMLBody ? 0
                                                                                       : 2));
    // The placeholder is replaced in HTML lines, but not in text lines or base64 data, which go
    // out as encoded.
    replace = true;
    break;
  case getLineAttachmentHeaders:
  case getLineInlineImageHeaders:
    line = attachmentHeaders(getLineState_ == getLineInlineImageHeaders, &replace);
    break;
  case getLineAttachmentData:
  case getLineInlineImageData:
    line = attachmentData(getLineState_ == getLineInlineImageData, &crlf);
    break;
  case getLineClosingAlternative:
  case getLineClosingRelated:
  case getLineClosingMixed:
    line = getLineState_ == getLineClosingAlternative ? kAlternativeBoundary.data()
           : getLineState_ == getLineClosingRelated   ? kRelatedBoundary.data()
                                                      : kMixedBoundary.data();
    // The two trailing hyphens turn the delimiter into the end mark of its multipart level.
    line.append("--");
    replace = true;
    popState();
    break;
  case getLineEnd:
    line.push_back('.');
    break;
  default:
    break;
  }
  if (replace)
    stringReplaceAllInPlace(&line, placeholder(), uniqueID_, false);
  return line;
}

// Both pointers may be null. States that belong to no part, such as boundaries, message headers
// and the banner, give an empty text and 0 percent.
void SMTPEmail::getStatus(ucstring *text, short *percent) const {
  const SMTPEmailPart *part = nullptr;
  switch (getLineState_) {
  case getLineTextPartHeaders:
  case getLineTextHeader:
  case getLineTextBody:
  case getLineTextFooter:
    part = &textPart_;
    break;
  case getLineHTMLPartHeaders:
  case getLineHTMLHeader:
  case getLineHTMLBody:
  case getLineHTMLFooter:
    part = &htmlPart_;
    break;
  case getLineAttachmentHeaders:
  case getLineAttachmentData:
    if (currentAttachmentPart_ != attachmentPartList_.end())
      part = &*currentAttachmentPart_;
    break;
  case getLineInlineImageHeaders:
  case getLineInlineImageData:
    if (currentInlineImagePart_ != htmlInlineImagePartList_.end())
      part = &*currentInlineImagePart_;
    break;
  default:
    break;
  }
  if (text != nullptr)
    *text = part != nullptr ? part->status() : ucstring();
  if (percent != nullptr)
    *percent = part != nullptr ? part->statusPercentage() : 0;
}
