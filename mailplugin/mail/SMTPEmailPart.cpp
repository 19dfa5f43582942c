// MIME parts: part headers, encoded and wrapped content lines with their cache, image
// references, and attachment files streamed in base64.
#include "mailplugin/mail/SMTPEmailPart.h"

#include <algorithm>
#include <new>

#include "mailplugin/core/Debug.h"
#include "mailplugin/mail/FileNameParameters.h"
#include "mailplugin/preferences/ScopedPreferences.h"
#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/StringHelpers.h"

namespace {

constexpr int32_t kFileBufferSize = 16384;
constexpr int32_t kAttachInputSize = 1000;
// Must hold the output of one input block. 1000 bytes plus at most 2 held over from the block
// before make 334 groups of three, or 1336 characters; at 72 characters a line up to 19 CR LF
// pairs join them, 1374 bytes in all. A larger kAttachInputSize needs a larger value here.
constexpr int32_t kAttachEncodedSize = 1400;
constexpr int32_t kBase64LineLength = 72;

bool containsIgnoringCase(const std::string &text, const char *word) {
  return stringFindNth(text, std::string(word), true, 0, 1) != std::string::npos;
}

struct BuiltInType {
  const char *extension;
  const char *type;
};

// Extensions are written in upper case with their dot, because guessContentType upper-cases the
// file's extension and compares it exactly. An entry in lower case would not match.
constexpr BuiltInType kBuiltInTypes[] = {
    {".GIF", "image/gif"},
    {".JPG", "image/jpeg"},
    {".JPEG", "image/jpeg"},
    {".JPE", "image/jpeg"},
    {".SWF", "application/x-shockwave-flash"},
    {".PNG", "image/png"},
};

// The Content-Type line of a text or HTML part: the user's type with "[[charset]]" replaced by
// the character set's name, else the part's own.
std::string contentTypeLine(const std::string &userType, const std::string &ownType,
                            short charSet) {
  const std::string name = charSetLabel(charSet);
  if (userType.empty())
    return "Content-Type: " + ownType + "; charset=\"" + name + "\"";
  // A user's type without the placeholder goes out as it stands, with no character set added.
  std::string line = "Content-Type: " + userType;
  stringReplaceAllInPlace(&line, std::string("[[charset]]"), name, true);
  return line;
}

bool isLineBreak(unichar unit) {
  return unit == u'\r' || unit == u'\n';
}

// A format=flowed line that begins with a blank, ">" or "From " gets one more blank in front,
// which readers take away again (RFC 3676 section 4.4).
bool needsSpaceStuffing(const std::string &line) {
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
  // The blank after "From" counts: "Fromage" is left as it is.
  return !line.empty() && (line[0] == ' ' || line[0] == '>' || line.rfind("From ", 0) == 0);
}

} // namespace

// The start values live in clear(), which also serves to reuse a part. A new field needs a line
// there and in the copy constructor's list.
SMTPEmailPart::SMTPEmailPart() {
  clear();
}

// The open file and the two attachment buffers are left out, so a copy has no file open and needs
// startAttachment before it can deliver attachment data. The encoder and the working list are
// copied as pointers: both parts then use the same objects, which must outlive them.
SMTPEmailPart::SMTPEmailPart(const SMTPEmailPart &source)
    : encoder_(source.encoder_), workingList_(source.workingList_),
      workingListPosition_(source.workingListPosition_),
      pendingSourceLines_(source.pendingSourceLines_), workingStr_(source.workingStr_),
      header_(source.header_), body_(source.body_), footer_(source.footer_),
      encodedLinePosition_(source.encodedLinePosition_), charSet_(source.charSet_),
      originalFile_(source.originalFile_), headerEncoded_(source.headerEncoded_),
      bodyEncoded_(source.bodyEncoded_), footerEncoded_(source.footerEncoded_),
      qpEncode_(source.qpEncode_), formatFlowed_(source.formatFlowed_), html_(source.html_),
      imageTagState_(source.imageTagState_), lineBreak_(source.lineBreak_),
      attachmentType_(source.attachmentType_), statusFileName_(source.statusFileName_),
      statusSize_(source.statusSize_), statusPosition_(source.statusPosition_),
      partHeaders_(source.partHeaders_), status_(source.status_),
      statusPercentage_(source.statusPercentage_), errorText_(source.errorText_),
      base64EncodeState_(source.base64EncodeState_) {}

SMTPEmailPart::~SMTPEmailPart() = default;

// The encoder and the working list are merely let go, not deleted, as the part does not own them.
void SMTPEmailPart::clear() {
  encoder_ = nullptr;
  workingList_ = nullptr;
  workingListPosition_ = 0;
  pendingSourceLines_.clear();
  workingStr_.clear();
  partHeaders_.clear();
  header_.clear();
  body_.clear();
  footer_.clear();
  encodedLinePosition_ = 0;
  charSet_ = charSetISO8859_1;
  originalFile_ = HLXFileRef();
  headerEncoded_ = bodyEncoded_ = footerEncoded_ = false;
  qpEncode_ = formatFlowed_ = html_ = false;
  imageTagState_ = HTMLImageTagState();
  lineBreak_ = 76;
  attachmentType_ = attachmentFile;
  statusFileName_.clear();
  status_.clear();
  statusSize_ = statusPosition_ = 0;
  statusPercentage_ = 0;
  errorText_.clear();
  closeFile();
  attachInput_.reset();
  attachEncoded_.reset();
  base64EncodeState_ = Base64EncodeState();
}

// Any value other than header or footer means the body. encodedFlagOf must keep the same mapping,
// or a flag would vouch for another piece's cache.
stringlist &SMTPEmailPart::cacheOf(SMTPContentPart part) {
  return part == contentPartHeader ? header_ : part == contentPartFooter ? footer_ : body_;
}

bool &SMTPEmailPart::encodedFlagOf(SMTPContentPart part) {
  return part == contentPartHeader   ? headerEncoded_
         : part == contentPartFooter ? footerEncoded_
                                     : bodyEncoded_;
}

// Cached lines were made for one character set, width and encoding, so a change in any of them
// marks all three caches as stale; startContent empties them later. With the same settings the
// caches survive, and the content can be delivered again without encoding.
void SMTPEmailPart::setupCommon(SMTPEmailEncoder *encoder, short charSet, int lineBreak, bool qp) {
  encoder_ = encoder;
  // The lower limit keeps the widths in cutLine positive: 25 less the largest reserve of 5 leaves
  // 20. The upper limit fits SMTP's 1000 bytes per line, CR LF included.
  const int width = std::clamp(lineBreak, 25, 1000);
  if (charSet != charSet_ || width != lineBreak_ || qp != qpEncode_) {
    charSet_ = charSet;
    lineBreak_ = width;
    qpEncode_ = qp;
    headerEncoded_ = bodyEncoded_ = footerEncoded_ = false;
  }
  partHeaders_.clear();
  workingList_ = nullptr;
  workingStr_.clear();
  pendingSourceLines_.clear();
}

void SMTPEmailPart::setupTextContent(SMTPEmailEncoder *encoder, short charSet,
                                     const std::string &contentType,
                                     const std::string &transferEncoding, int lineBreak, bool qp) {
  html_ = false;
  setupCommon(encoder, charSet, lineBreak, qp);
  std::string typeLine = contentTypeLine(contentType, "text/plain", charSet);
  if (!contentType.empty()) {
    // A user's type counts as flowed when "flowed" comes somewhere after "format", as in
    // "text/plain; format=flowed". The flag must follow the label, since it decides about trimming
    // and space stuffing, which a reader undoes only for flowed text.
    const size_t format = stringFindNth(typeLine, std::string("format"), true, 0, 1);
    const size_t flowed = stringFindNth(typeLine, std::string("flowed"), true, 0, 1);
    formatFlowed_ = format != std::string::npos && flowed != std::string::npos && flowed > format;
  } else {
    typeLine += "; format=flowed";
    formatFlowed_ = true;
  }
  std::string encodingLine;
  // The label and the bytes have to agree, so a user's encoding that names quoted-printable turns
  // qpEncode_ on even if the caller passed false.
  if (!transferEncoding.empty()) {
    encodingLine = "Content-Transfer-Encoding: " + transferEncoding;
    if (containsIgnoringCase(transferEncoding, "quoted-printable"))
      qpEncode_ = true;
  } else if (qpEncode_) {
    encodingLine = "Content-Transfer-Encoding: quoted-printable";
  } else {
    encodingLine = "Content-Transfer-Encoding: 7bit";
  }
  partHeaders_.push_back(typeLine);
  partHeaders_.push_back(encodingLine);
}

// Passes qpEncode_ back unchanged, so only the character set or the width can make the caches
// stale here. HTML does not consult that flag: nextHTMLLine chooses the encoding by the character
// set, as the label below does.
void SMTPEmailPart::setupHTMLContent(SMTPEmailEncoder *encoder, short charSet,
                                     const std::string &contentType,
                                     const std::string &transferEncoding, int lineBreak) {
  html_ = true;
  setupCommon(encoder, charSet, lineBreak, qpEncode_);
  const std::string typeLine = contentTypeLine(contentType, "text/html", charSet);
  std::string encodingLine;
  // ISO-2022-JP consists of 7-bit bytes and goes out without quoted-printable; the other character
  // sets get it. nextHTMLLine makes the same choice and must change together with this one.
  if (!transferEncoding.empty())
    encodingLine = "Content-Transfer-Encoding: " + transferEncoding;
  else if (effectiveCharSet(charSet) == charSetISO2022JP)
    encodingLine = "Content-Transfer-Encoding: 7bit";
  else
    encodingLine = "Content-Transfer-Encoding: quoted-printable";
  partHeaders_.push_back(typeLine);
  partHeaders_.push_back(encodingLine);
  imageTagState_ = HTMLImageTagState();
}

// Prepares a run over one piece: call it after the setup method and before the first encode call.
// The list is kept by pointer and must stay alive and unchanged until the last line is out.
void SMTPEmailPart::startContent(SMTPContentPart part, const ucstringlist *lines) {
  workingList_ = lines;
  workingListPosition_ = 0;
  pendingSourceLines_.clear();
  statusSize_ = lines != nullptr ? stringlistCalcJoinWithLineEndingSize(*lines, lineEndingNone) : 0;
  workingStr_.clear();
  statusPosition_ = 0;
  stringlist &cache = cacheOf(part);
  bool &encoded = encodedFlagOf(part);
  // A completed cache is replayed from its first line and the list is not compared with it, so new
  // text for the same piece needs clearTextContent or clearHTMLContent first.
  if (encoded && !stringlistIsBlank(cache)) {
    encodedLinePosition_ = 0;
    return;
  }
  // A cache left by a run that stopped halfway is dropped here, or its lines would come out twice
  // in the next replay.
  encoded = false;
  cache.clear();
}

void SMTPEmailPart::startTextContent(SMTPContentPart part, const ucstringlist *lines) {
  startContent(part, lines);
}

void SMTPEmailPart::startHTMLContent(SMTPContentPart part, const ucstringlist *lines) {
  // A tag left open at the end of one piece must not make the next piece start inside it.
  imageTagState_.openImageTag = false;
  startContent(part, lines);
}

ucstring SMTPEmailPart::contentStatus(SMTPContentPart part, bool html) const {
  const char *piece = part == contentPartHeader   ? "Header"
                      : part == contentPartFooter ? "Footer"
                                                  : "Body";
  return ucstringFromUTF8CStr(html ? "Encoding HTML " : "Encoding Text ") +
         ucstringFromUTF8CStr(piece) + "..."_uc;
}

// Delivers one output line per call, from the cache or newly made, and returns whether more
// follow. The last line comes together with false: three lines return true, true, false, so the
// caller has to use the line before looking at the result. With nothing to deliver, *line is left
// untouched.
bool SMTPEmailPart::encodeContentLine(SMTPContentPart part, std::string *line, bool html,
                                      const stringlist *imageNames) {
  stringlist &cache = cacheOf(part);
  bool &encoded = encodedFlagOf(part);
  bool more = false;
  if (encoded) {
    if (encodedLinePosition_ < cache.size()) {
      *line = cache[encodedLinePosition_++];
      statusPosition_ += static_cast<int64_t>(line->size());
      updateStatus(contentStatus(part, html));
      more = encodedLinePosition_ < cache.size();
    }
  } else if (workingList_ != nullptr && (!workingStr_.empty() || sourceLinesRemain())) {
    *line = html ? nextHTMLLine(imageNames) : nextTextLine();
    // Kept so that a later run can replay the lines. The flag is set only with the last one, which
    // keeps a half-filled cache from passing as complete.
    cache.push_back(*line);
    statusPosition_ += static_cast<int64_t>(line->size());
    updateStatus(contentStatus(part, html));
    // Asked after the cut: what remains of the current source line counts as well as lines not yet
    // taken.
    more = !workingStr_.empty() || sourceLinesRemain();
    if (!more)
      encoded = true;
  }
  if (!more) {
    statusSize_ = statusPosition_ = 0;
    status_.clear();
    statusPercentage_ = 0;
    workingList_ = nullptr;
  }
  return more;
}

bool SMTPEmailPart::encodeTextContentLine(SMTPContentPart part, std::string *line) {
  return encodeContentLine(part, line, false, nullptr);
}

bool SMTPEmailPart::encodeHTMLContentLine(SMTPContentPart part, std::string *line,
                                          const stringlist *imageNames) {
  return encodeContentLine(part, line, true, imageNames);
}

// Forgets one piece's cache but also the working state that all pieces share, so a run in progress
// on another piece ends too.
void SMTPEmailPart::clearTextContent(SMTPContentPart part) {
  cacheOf(part).clear();
  encodedFlagOf(part) = false;
  workingList_ = nullptr;
  workingStr_.clear();
  pendingSourceLines_.clear();
}

void SMTPEmailPart::clearHTMLContent(SMTPContentPart part) {
  clearTextContent(part);
  imageTagState_.openImageTag = false;
}

bool SMTPEmailPart::sourceLinesRemain() const {
  return !pendingSourceLines_.empty() ||
         (workingList_ != nullptr && workingListPosition_ < workingList_->size());
}

// Pieces of a broken-up line are handed out before the next line of the list, which keeps the text
// in order. Returns false when both sources are used up.
bool SMTPEmailPart::takeSourceLine(ucstring *line) {
  if (!pendingSourceLines_.empty()) {
    *line = pendingSourceLines_.front();
    pendingSourceLines_.erase(pendingSourceLines_.begin());
    return true;
  }
  if (workingList_ == nullptr || workingListPosition_ >= workingList_->size())
    return false;
  const ucstring &source = (*workingList_)[workingListPosition_++];
  // A line break inside a source line (a merged multi-line value) becomes a line of its own.
  if (std::find_if(source.begin(), source.end(), isLineBreak) == source.end()) {
    *line = source;
    return true;
  }
  ucstringlist pieces;
  size_t start = 0;
  // CR LF counts as one break, a lone CR or LF as one each. "a", CR LF, "b" gives "a" and "b";
  // "a", LF, LF, "b" gives "a", an empty line and "b".
  for (size_t index = 0; index < source.size(); ++index) {
    if (!isLineBreak(source[index]))
      continue;
    pieces.push_back(source.substr(start, index - start));
    if (source[index] == u'\r' && index + 1 < source.size() && source[index + 1] == u'\n')
      ++index;
    start = index + 1;
  }
  // The text after the last break is added even when empty, so the list has at least one piece and
  // front() is valid.
  pieces.push_back(source.substr(start));
  *line = pieces.front();
  pendingSourceLines_.assign(pieces.begin() + 1, pieces.end());
  return true;
}

// Takes one output line off workingStr_ and leaves the rest for the next call. The reserve is the
// number of bytes to keep free, and 4 also selects quoted-printable. At a width of 76 that asks
// for at most 72 bytes, 73 with the soft break.
std::string SMTPEmailPart::cutLine(int reserve) {
  const int width = lineBreak_ - reserve;
  if (reserve == 4) {
    std::string line = SMTPEmailEncoder::getLineQP(&workingStr_, width);
    // The "=" tells the reader that the line goes on. The last piece of a source line gets none,
    // so its line end counts as a real one.
    if (!workingStr_.empty())
      line += '=';
    return line;
  }
  std::string line = effectiveCharSet(charSet_) == charSetISO2022JP
                         ? SMTPEmailEncoder::getLineJP(&workingStr_, lineBreak_ - 5, false)
                         : SMTPEmailEncoder::getLine(&workingStr_, width);
  // Done after the cut because any cut line may happen to begin with one of these characters. The
  // reserve of 3 used for flowed text leaves room for the blank next to CR LF. Quoted-printable
  // has returned above and is stuffed in nextTextLine.
  if (formatFlowed_ && !html_ && needsSpaceStuffing(line))
    line.insert(0, " ");
  return line;
}

// A new source line is taken only when workingStr_ is empty; until then the calls keep cutting
// pieces off the present one.
std::string SMTPEmailPart::nextTextLine() {
  if (encoder_ == nullptr)
    return std::string();
  const bool japanese = effectiveCharSet(charSet_) == charSetISO2022JP;
  if (workingStr_.empty()) {
    ucstring source;
    if (!takeSourceLine(&source))
      return std::string();
    // For ISO-2022-JP these are still Shift_JIS bytes, so trimming and stuffing happen before
    // jpEncodeLine adds its escape sequences. The line "-- " is spared the trimming because it is
    // the signature separator, whose blank belongs to it.
    std::string bytes = encoder_->encodeLineWithCharSet(source, charSet_);
    // In format=flowed a trailing blank marks a soft break, so trailing white space goes; the
    // leading white space is the line's layout and stays.
    if (formatFlowed_ && bytes != "-- ")
      bytes = stringTrimRight(bytes);
    // An empty source line becomes an empty output line. workingStr_ stays empty, so the next call
    // moves on to the next source line and blank lines in the text are kept.
    if (bytes.empty())
      return std::string();
    if (qpEncode_) {
      // Quoted-printable lines are joined again before the text is unflowed, so only the
      // source line's own start needs stuffing.
      if (formatFlowed_ && needsSpaceStuffing(bytes))
        bytes.insert(0, " ");
      // ISO-2022-JP comes first and quoted-printable around it, since the reader undoes the
      // transfer encoding before the character set.
      workingStr_ = encoder_->qpEncodeLine(japanese ? encoder_->jpEncodeLine(bytes) : bytes, false);
    } else {
      workingStr_ = japanese ? encoder_->jpEncodeLine(bytes) : bytes;
    }
  }
  if (qpEncode_)
    return cutLine(4);
  if (japanese)
    return cutLine(5);
  return cutLine(formatFlowed_ ? 3 : 2);
}

// Works like nextTextLine, but trims trailing white space from all lines and adds no space
// stuffing, as HTML is not sent as flowed text.
std::string SMTPEmailPart::nextHTMLLine(const stringlist *imageNames) {
  if (encoder_ == nullptr)
    return std::string();
  const bool japanese = effectiveCharSet(charSet_) == charSetISO2022JP;
  if (workingStr_.empty()) {
    ucstring source;
    if (!takeSourceLine(&source))
      return std::string();
    std::string bytes = stringTrimRight(encoder_->encodeLineWithCharSet(source, charSet_));
    if (bytes.empty())
      return std::string();
    // References are rewritten before the encoding, because quoted-printable turns the "=" of
    // src="a.png" into "=3D". The state is passed along from line to line for an image tag that
    // spans several of them.
    if (imageNames != nullptr && !stringlistIsBlank(*imageNames))
      bytes = rewriteImageReferences(bytes, *imageNames, &imageTagState_);
    workingStr_ = japanese ? encoder_->jpEncodeLine(bytes) : encoder_->qpEncodeLine(bytes, false);
  }
  return cutLine(japanese ? 5 : 4);
}

// The size test avoids a division by zero. For text the position counts encoded bytes while the
// size comes from the source, so the ratio can pass 1: 260 of 200 would be 130 and is capped at
// 100.
void SMTPEmailPart::updateStatus(const ucstring &text) {
  status_ = text;
  if (statusSize_ <= 0) {
    statusPercentage_ = 0;
    return;
  }
  const float ratio = static_cast<float>(statusPosition_) / static_cast<float>(statusSize_);
  statusPercentage_ = static_cast<short>(std::min(100.0f, ratio * 100.0f));
}

// The user's "ContentTypes" preference goes before the built-in table, and whatever neither knows
// is sent as plain binary data. Case does not matter: "photo.jpg" is looked up as ".JPG" and gives
// image/jpeg.
std::string SMTPEmailPart::guessContentType(const ucstring &fileName) {
  const ucstring extension = HLXFileRef::extractFileExtension(fileName);
  if (extension.empty())
    return "application/octet-stream";
  {
    ScopedPreferences preferences("SMTPEmailPart");
    if (preferences.store() != nullptr) {
      ucstringlist items;
      preferences.store()->listPref("ContentTypes"_uc, &items);
      for (const ucstring &item : items) {
        // Items without "=" carry no type and are passed over.
        if (item.find(u'=') != ucstring::npos &&
            stringUpperCase(stringName(item, u'=')) == stringUpperCase(extension))
          return stringTrim(ucstringToUTF8String(stringValue(item, u'=')));
      }
    }
  }
  const std::string key = stringUpperCase(ucstringToUTF8String(extension));
  for (const BuiltInType &type : kBuiltInTypes) {
    if (key == type.extension)
      return type.type;
  }
  return "application/octet-stream";
}

// Builds the part's headers but does not open the file; startAttachment does that and reports a
// missing one. Without an encoder no headers are made.
void SMTPEmailPart::setupAttachment(SMTPEmailEncoder *encoder, SMTPAttachmentType type,
                                    const ucstring &entry, short charSet, int index,
                                    short referenceCharSet) {
  encoder_ = encoder;
  charSet_ = charSet;
  attachmentType_ = type;
  // An entry is "Name=path" or just a path. "Report=/tmp/r.pdf" shows "Report" for /tmp/r.pdf.
  // Only the first "=" divides, so a path in a named entry may contain others. With no name the
  // file's own name is shown.
  const size_t equals = entry.find(u'=');
  ucstring displayName = equals == ucstring::npos ? ucstring() : entry.substr(0, equals);
  const ucstring path = equals == ucstring::npos ? entry : entry.substr(equals + 1);
  originalFile_ = HLXFileRef();
  originalFile_.parsePath(path);
  const ucstring fileName = originalFile_.getLastItem(pathStylePOSIX);
  if (displayName.empty())
    displayName = fileName;
  statusFileName_ = displayName;

  partHeaders_.clear();
  if (encoder != nullptr) {
    std::string nameBytes;
    short nameCharSet = charSet;
    // A name the character set cannot hold exactly switches to UTF-8 instead of losing characters
    // to "?". This affects the name parameters alone; charSet_ stays as given.
    if (!encoder->encodeLineExactly(displayName, charSet, &nameBytes)) {
      nameCharSet = charSetUTF8;
      nameBytes = encoder->encodeLineWithCharSet(displayName, nameCharSet);
      if (debugMode() != debugModeOff)
        debugOutput("SMTPEmailPart", 0,
                    "Written in UTF-8, as " + charSetLabel(charSet) +
                        " cannot hold it: the name of " + ucstringToUTF8String(displayName));
    }
    const FileNameParameters parameters = fileNameParameters(*encoder, nameBytes, nameCharSet);
    // The type is guessed from the real file name, as the display name may lack an extension.
    partHeaders_.push_back("Content-Type: " + guessContentType(fileName) + ";\r\n    " +
                           parameters.name);
    // An inline image needs an ID by which the HTML can refer to it. A negative referenceCharSet
    // means that the name is taken in the part's own character set.
    if (type == attachmentInlineImage)
      partHeaders_.push_back(
          "Content-ID: <" +
          generateCID(index,
                      referenceName(entry, referenceCharSet < 0 ? charSet : referenceCharSet)) +
          ">");
    partHeaders_.push_back("Content-Transfer-Encoding: base64");
    partHeaders_.push_back(std::string("Content-Disposition: ") +
                           (type == attachmentFile ? "attachment;" : "inline;") + "\r\n    " +
                           parameters.fileName);
  }
  closeFile();
  statusSize_ = statusPosition_ = 0;
  errorText_.clear();
}

// Uses the name before the "=", or the file name when there is no "=" or the name is blank.
// "logo=/img/a.png" gives "logo". Without an encoder the result is UTF-8, whatever the character
// set.
std::string SMTPEmailPart::referenceName(const ucstring &entry, short charSet) const {
  ucstring name = stringTrim(stringName(entry, u'='));
  if (entry.find(u'=') == ucstring::npos || name.empty())
    name = HLXFileRef::extractFileName(entry);
  return encoder_ != nullptr ? encoder_->encodeLineWithCharSet(name, charSet)
                             : ucstringToUTF8String(name);
}

// Does nothing when no file is open, so it can be called before each start and after any failure.
void SMTPEmailPart::closeFile() {
  if (readFileStream_) {
    readFileStream_->detachFromFile();
    readFileStream_.reset();
  }
}

// Records the failure in errorText_ and closes the file. A text there stops encodeAttachmentLine
// from delivering data until the next start clears it.
void SMTPEmailPart::failAttachment(AttachmentFailure failure) {
  const char *kind = attachmentType_ == attachmentInlineImage ? "HTML Inline Image" : "Attachment";
  const ucstring path = originalFile_.pathAsString(pathStylePOSIX, true);
  switch (failure) {
  case AttachmentFailure::missing:
    errorText_ = ucstringFromUTF8CStr(kind) + " does not exist: "_uc + path;
    break;
  case AttachmentFailure::unopenable:
    errorText_ = "Could not open "_uc + ucstringFromUTF8CStr(kind) +
                 " (maybe open in another program?): "_uc + path;
    break;
  case AttachmentFailure::unreadable:
    errorText_ = "Could not read "_uc + ucstringFromUTF8CStr(kind) + ": "_uc + path;
    break;
  }
  closeFile();
}

// Returns nothing; the caller learns of a failure from errorText_. The steps run from existence to
// opening to rewinding, so that the message names the first thing that went wrong.
void SMTPEmailPart::startAttachment() {
  closeFile();
  statusSize_ = statusPosition_ = 0;
  statusPercentage_ = 0;
  errorText_.clear();
  if (!originalFile_.fileExists()) {
    failAttachment(AttachmentFailure::missing);
    return;
  }
  // With nothrow a lack of memory gives a null pointer and is reported like a read error instead
  // of raising an exception.
  readFileStream_.reset(new (std::nothrow) HLXFileStream(kFileBufferSize));
  if (!readFileStream_) {
    failAttachment(AttachmentFailure::unreadable);
    return;
  }
  if (!readFileStream_->attachToFile(originalFile_, fileStreamRead)) {
    failAttachment(AttachmentFailure::unopenable);
    return;
  }
  // From here on the sizes count bytes of the file, and encodeAttachmentLine uses them to find its
  // end, not just to show progress.
  statusSize_ = readFileStream_->size();
  if (!readFileStream_->reposition(0, streamFromStart)) {
    failAttachment(AttachmentFailure::unreadable);
    return;
  }
  // Starts with a fresh state, so no held-over bytes or line position of an earlier file enter
  // this one.
  base64_init_encodestate(&base64EncodeState_, base64LineEndingCRLF, kBase64LineLength);
}

// Delivers a block of base64, CR LF included, for up to 1000 bytes of the file, and returns
// whether more follow. A file of 2500 bytes is read as 1000, 1000 and 500 and returns true, true,
// false, the last block arriving with false. A failure also returns false, so the caller has to
// check errorText_ to tell it from the end.
bool SMTPEmailPart::encodeAttachmentLine(std::string *line) {
  bool more = false;
  if (readFileStream_ && errorText_.empty()) {
    // Both buffers are made on first use and kept for later attachments until clear().
    if (!attachInput_)
      attachInput_.reset(new (std::nothrow) unsigned char[kAttachInputSize]);
    if (!attachEncoded_)
      attachEncoded_.reset(new (std::nothrow) char[kAttachEncodedSize]);
    if (!attachInput_ || !attachEncoded_) {
      failAttachment(AttachmentFailure::unreadable);
    } else if (statusPosition_ < statusSize_) {
      // Limits the read to the size found at the start, so bytes added to the file meanwhile are
      // not sent.
      const int32_t wanted =
          static_cast<int32_t>(std::min<int64_t>(kAttachInputSize, statusSize_ - statusPosition_));
      const int32_t read = readFileStream_->readBytes(attachInput_.get(), wanted);
      // Reading nothing before the expected end means the file got shorter or failed. A short read
      // is accepted: the position moves by what was read, and the next call continues there.
      if (read <= 0 || !readFileStream_->errorString().empty()) {
        failAttachment(AttachmentFailure::unreadable);
      } else {
        const uint32_t written =
            base64_encode_block(attachInput_.get(), static_cast<uint32_t>(read),
                                attachEncoded_.get(), &base64EncodeState_);
        line->assign(attachEncoded_.get(), written);
        statusPosition_ += read;
        updateStatus("Encoding Attachment: '"_uc + statusFileName_ + "'..."_uc);
        if (statusPosition_ < statusSize_) {
          more = true;
        } else {
          // 1000 is not a multiple of 3, so the state carries leftover bytes between blocks; this
          // writes the last of them with the padding. It reuses the output buffer, which is why
          // the block has been copied to *line before.
          const uint32_t tail = base64_encode_blockend(attachEncoded_.get(), &base64EncodeState_);
          line->append(attachEncoded_.get(), tail);
          closeFile();
        }
      }
    }
  }
  if (!more) {
    statusSize_ = statusPosition_ = 0;
    statusPercentage_ = 0;
    status_.clear();
  }
  return more;
}
