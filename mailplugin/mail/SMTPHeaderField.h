// One header field of a message: its values in the message's character set where that holds
// them exactly, else in UTF-8, as plain text or RFC 2047 encoded words, folded into lines that
// every reader unfolds back into the values as given.
#pragma once

#include <cstddef>
#include <string>

#include "mailplugin/mail/SMTPEmailEncoder.h"
#include "mailplugin/text/ucstring.h"

class SMTPHeaderField {
public:
  // The longest line a server must accept, without its CR LF (RFC 5322 section 2.1.1).
  static constexpr size_t kLongestLine = 998;
  // Where plain text is folded when a blank allows it, and lines holding encoded words.
  static constexpr size_t kFoldedPlainLine = 78;
  static constexpr size_t kFoldedEncodedLine = 76;

  // Starts the field with its name and ":".
  SMTPHeaderField(const SMTPEmailEncoder &encoder, const std::string &name, short charSet);

  // Unstructured text, such as a subject: plain when it is printable ASCII without "=" and
  // without white space at either end, else encoded words. A run without blanks too long for a
  // line of its own becomes encoded words too.
  void appendText(const ucstring &text);
  // One mailbox, read as RFC 5322 reads it: the display name (encoded without the quotes the
  // address cleaner put around it, or quoted as RFC 5322 needs), the address and its comments.
  void appendMailbox(const ucstring &mailbox);
  // Bytes written as they are, such as the ",", CR LF and four blanks between recipients.
  void appendVerbatim(const std::string &bytes);

  const std::string &text() const { return text_; }

private:
  // The text's bytes in the field's character set, or in UTF-8 when that set cannot hold it;
  // *charSet receives the set used.
  std::string bytesOf(const ucstring &text, const char *item, short *charSet) const;
  // Appends plain text, folding before a blank that ends a run of blanks when the line would
  // otherwise pass `limit`, and always before one that would take it past kLongestLine. With
  // `mayEncode`, a run too long for any line becomes encoded words of `charSet`.
  void appendPlain(const std::string &bytes, short charSet, bool mayEncode);
  // Appends the bytes as encoded words after `whiteSpace`, each word folded to a line of its
  // own when it does not fit the current one.
  void appendEncoded(const std::string &whiteSpace, const std::string &bytes, short charSet);
  // The display name of a mailbox: encoded words the sender wrote as written, a quoted string
  // or a name that needs none as such, anything else encoded.
  void appendDisplayName(const ucstring &name);
  // The comments after a mailbox's address, each encoded inside its parentheses when needed;
  // other text there becomes the text of one comment.
  void appendComments(const ucstring &trailer);
  // Appends one piece that may be preceded by a fold.
  void appendFoldable(const std::string &piece, size_t limit);
  // The blank that separates a new piece from the field's text, when the text lacks one.
  std::string separator() const;

  const SMTPEmailEncoder &encoder_;
  std::string name_;
  short charSet_;
  std::string text_;
  size_t column_ = 0;
  bool lineHasContent_ = true;
  bool lastWasEncoded_ = false;
};
