// A header field written so that every server accepts its lines and every reader decodes its
// values exactly: character-set fallback, encoded words and folding.
#include "mailplugin/mail/SMTPHeaderField.h"

#include <algorithm>

#include "mailplugin/core/Debug.h"
#include "mailplugin/mail/MailboxSyntax.h"
#include "mailplugin/text/CharacterSets.h"

namespace {

bool isWhiteSpace(char byte) {
  return byte == ' ' || byte == '\t';
}

// True when the bytes cannot stand in a header as they are: 8-bit bytes, control characters
// other than TAB, "=" (an encoded word would be read into it) and white space at either end,
// which readers drop.
bool needsEncodedWords(const std::string &bytes) {
  if (bytes.empty())
    return false;
  if (isWhiteSpace(bytes.front()) || isWhiteSpace(bytes.back()))
    return true;
  for (const char character : bytes) {
    const unsigned char byte = static_cast<unsigned char>(character);
    if (byte >= 0x7F || byte == '=' || (byte < 0x20 && byte != '\t'))
      return true;
  }
  return false;
}

size_t longestRunWithoutWhiteSpace(const std::string &bytes) {
  size_t longest = 0;
  size_t run = 0;
  for (const char byte : bytes) {
    run = isWhiteSpace(byte) ? 0 : run + 1;
    longest = std::max(longest, run);
  }
  return longest;
}

// The text of an RFC 5322 comment: parentheses and "\" escaped.
std::string commentText(const std::string &bytes) {
  std::string text;
  for (const char byte : bytes) {
    if (byte == '(' || byte == ')' || byte == '\\')
      text.push_back('\\');
    text.push_back(byte);
  }
  return text;
}

bool isPrintableASCII(const std::string &bytes) {
  for (const char byte : bytes) {
    if (byte < 0x20 || byte > 0x7E)
      return false;
  }
  return true;
}

} // namespace

SMTPHeaderField::SMTPHeaderField(const SMTPEmailEncoder &encoder, const std::string &name,
                                 short charSet)
    : encoder_(encoder), name_(name), charSet_(charSet), text_(name + ":"), column_(text_.size()) {}

std::string SMTPHeaderField::bytesOf(const ucstring &text, const char *item, short *charSet) const {
  std::string bytes;
  *charSet = charSet_;
  if (encoder_.encodeLineExactly(text, charSet_, &bytes))
    return bytes;
  *charSet = charSetUTF8;
  if (debugMode() != debugModeOff)
    debugOutput("SMTPEmail", 0,
                "Written in UTF-8, as " + charSetLabel(charSet_) + " cannot hold it: the " + item +
                    " of the " + name_ + " header");
  return encoder_.encodeLineWithCharSet(text, charSetUTF8);
}

std::string SMTPHeaderField::separator() const {
  return !text_.empty() && isWhiteSpace(text_.back()) ? std::string() : std::string(" ");
}

void SMTPHeaderField::appendVerbatim(const std::string &bytes) {
  text_ += bytes;
  const size_t lastBreak = text_.rfind("\r\n");
  column_ = lastBreak == std::string::npos ? text_.size() : text_.size() - lastBreak - 2;
  const size_t lineStart = lastBreak == std::string::npos ? 0 : lastBreak + 2;
  lineHasContent_ = text_.find_first_not_of(" \t", lineStart) != std::string::npos;
  lastWasEncoded_ = false;
}

void SMTPHeaderField::appendFoldable(const std::string &piece, size_t limit) {
  if (!piece.empty() && isWhiteSpace(piece.front()) && lineHasContent_) {
    const bool mustFold = column_ + piece.size() > kLongestLine;
    // A piece too long for any folded line stays where it is unless it must move.
    const bool shouldFold = column_ + piece.size() > limit && piece.size() <= limit;
    if (mustFold || shouldFold) {
      text_ += "\r\n";
      column_ = 0;
      lineHasContent_ = false;
    }
  }
  text_ += piece;
  column_ += piece.size();
  lineHasContent_ = lineHasContent_ || piece.find_first_not_of(" \t") != std::string::npos;
}

void SMTPHeaderField::appendEncoded(const std::string &whiteSpace, const std::string &bytes,
                                    short charSet) {
  std::string encoded = bytes;
  std::string before = whiteSpace;
  // Readers drop the white space between two encoded words, so white space of the value that
  // stands between them travels inside the second one.
  if (lastWasEncoded_) {
    encoded = whiteSpace + bytes;
    before = " ";
  }
  const size_t used = column_ + before.size();
  const size_t firstWordLimit = used < kFoldedEncodedLine ? kFoldedEncodedLine - used : 0;
  const std::vector<std::string> words =
      encoder_.encodedWords(encoded, charSet, true, firstWordLimit);
  for (size_t index = 0; index < words.size(); ++index)
    appendFoldable((index == 0 ? before : std::string(" ")) + words[index], kFoldedEncodedLine);
  if (!words.empty())
    lastWasEncoded_ = true;
}

void SMTPHeaderField::appendPlain(const std::string &bytes, short charSet, bool mayEncode) {
  // A fold may fall before the last blank of each run of blanks that a word follows.
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = start + 1;
    while (end < bytes.size() &&
           !(isWhiteSpace(bytes[end]) && end + 1 < bytes.size() && !isWhiteSpace(bytes[end + 1])))
      ++end;
    const std::string token = bytes.substr(start, end - start);
    start = end;
    if (mayEncode && token.size() > kLongestLine) {
      const size_t wordStart = isWhiteSpace(token.front()) ? 1 : 0;
      appendEncoded(token.substr(0, wordStart), token.substr(wordStart), charSet);
      continue;
    }
    appendFoldable(token, kFoldedPlainLine);
    lastWasEncoded_ = false;
  }
}

void SMTPHeaderField::appendText(const ucstring &text) {
  short charSet = charSet_;
  const std::string bytes = bytesOf(text, "value", &charSet);
  if (bytes.empty())
    return;
  if (needsEncodedWords(bytes))
    appendEncoded(" ", bytes, charSet);
  else
    appendPlain(" " + bytes, charSet, true);
}

void SMTPHeaderField::appendDisplayName(const ucstring &name) {
  const PhraseKind kind = phraseKind(name);
  short charSet = charSet_;
  if (kind == PhraseKind::encodedWords) {
    appendPlain(separator() + bytesOf(name, "display name", &charSet), charSet, false);
    return;
  }
  const ucstring content = kind == PhraseKind::atoms ? name : phraseContent(name);
  const std::string bytes = bytesOf(content, "display name", &charSet);
  if (bytes.empty())
    return;
  // Encoded words the sender quoted stay so: a reader shows what they decode to, or the text.
  if (kind == PhraseKind::oneQuotedWord && holdsEncodedWord(content) && isPrintableASCII(bytes))
    appendPlain(separator() + quotedString(bytes), charSet, false);
  // An encoded word may not stand for a quoted string: the name goes without its quotes.
  else if (needsEncodedWords(bytes) || longestRunWithoutWhiteSpace(bytes) + 4 > kLongestLine)
    appendEncoded(separator(), bytes, charSet);
  else if (kind == PhraseKind::atoms)
    appendPlain(separator() + bytes, charSet, false);
  else
    appendPlain(separator() + quotedString(bytes), charSet, false);
}

void SMTPHeaderField::appendComments(const ucstring &trailer) {
  ucstringlist comments;
  if (!readComments(trailer, &comments))
    comments = {trailer};
  for (const ucstring &comment : comments) {
    short charSet = charSet_;
    const std::string bytes = bytesOf(comment, "comment", &charSet);
    if (needsEncodedWords(bytes)) {
      appendPlain(separator() + "(", charSet, false);
      appendEncoded("", bytes, charSet);
      appendPlain(")", charSet, false);
    } else {
      appendPlain(separator() + "(" + commentText(bytes) + ")", charSet, true);
    }
  }
}

void SMTPHeaderField::appendMailbox(const ucstring &mailbox) {
  ucstring name;
  ucstring address;
  ucstring trailer;
  splitMailboxText(mailbox, &name, &address, &trailer);
  if (!name.empty())
    appendDisplayName(name);
  short charSet = charSet_;
  if (!address.empty())
    appendPlain(separator() + bytesOf(address, "address", &charSet), charSet, false);
  if (!trailer.empty())
    appendComments(trailer);
}
