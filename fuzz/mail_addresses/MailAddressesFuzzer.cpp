// Address texts as people type them and as merged fields fill them, read by the e-mail plug-in's
// address splitter and cleaner: every piece of a list is cleaned or refused, none dropped, every
// cleaned mailbox gives the envelope and the header the very same address, which the header's own
// reading finds again, and that address stands in the input outside every quoted string and
// comment: a name or a comment never becomes the address mail goes to.
#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/mail/MailboxSyntax.h"
#include "mailplugin/mail/SMTPEmail.h"
#include "mailplugin/mail/SMTPHeaderField.h"

#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/StringHelpers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void fail(const char *what, const ucstring &text) {
  std::fprintf(stderr, "mail_addresses: %s: %s\n", what, ucstringToUTF8String(text).c_str());
  std::abort();
}

// The value of a header field as a reader sees it: without its name, unfolded.
ucstring headerValue(const std::string &field) {
  std::string value = field.substr(field.find(':') + 1);
  for (size_t found = value.find("\r\n"); found != std::string::npos; found = value.find("\r\n"))
    value.erase(found, 2);
  return ucstringFromUTF8String(value, true);
}

// The input cut into RFC 5322's tokens, read here apart from the reader under test: blanks,
// comments (nested), quoted strings and domain literals (a backslash escaping the character after
// it; a literal only where a domain begins, after an "@"), atoms, and single other characters. A
// quoted string, comment or literal left open runs to the end.
enum class PieceKind { blank, comment, quoted, literal, atom, other };

struct Piece {
  PieceKind kind;
  size_t start;
  size_t end;
};

bool isAtomUnit(unichar unit) {
  return unit >= 0x80 || (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
         (unit >= u'0' && unit <= u'9') || "!#$%&'*+-/=?^_`{|}~."_uc.find(unit) != ucstring::npos;
}

std::vector<Piece> piecesOf(const ucstring &text) {
  std::vector<Piece> pieces;
  bool afterAt = false;
  size_t index = 0;
  while (index < text.size()) {
    const unichar unit = text[index];
    size_t end = index + 1;
    PieceKind kind = PieceKind::other;
    if (unit == u' ' || unit == u'\t') {
      kind = PieceKind::blank;
      while (end < text.size() && (text[end] == u' ' || text[end] == u'\t'))
        ++end;
    } else if (unit == u'"' || unit == u'(' || (unit == u'[' && afterAt)) {
      kind = unit == u'"'   ? PieceKind::quoted
             : unit == u'(' ? PieceKind::comment
                            : PieceKind::literal;
      const unichar close = unit == u'"' ? u'"' : unit == u'(' ? u')' : u']';
      int depth = 1;
      while (end < text.size() && depth > 0) {
        const unichar inside = text[end++];
        if (inside == u'\\')
          end = std::min(end + 1, text.size());
        else if (unit == u'(' && inside == u'(')
          ++depth;
        else if (inside == close)
          --depth;
      }
    } else if (isAtomUnit(unit)) {
      kind = PieceKind::atom;
      while (end < text.size() && isAtomUnit(text[end]))
        ++end;
    }
    if (kind != PieceKind::blank && kind != PieceKind::comment)
      afterAt = kind == PieceKind::other && unit == u'@';
    pieces.push_back({kind, index, end});
    index = end;
  }
  return pieces;
}

// True when the input holds the address as a local part, an "@" and a domain outside every quoted
// string and comment, with only blanks and comments between them: the local part in an atom or the
// very quoted string, the domain in an atom.
bool standsOutsideQuotesAndComments(const ucstring &input, const ucstring &address) {
  const size_t at = address.rfind(u'@');
  if (at == ucstring::npos)
    return false;
  const ucstring local = address.substr(0, at);
  const ucstring domain = address.substr(at + 1);
  const std::vector<Piece> pieces = piecesOf(input);
  auto text = [&](const Piece &piece) {
    return input.substr(piece.start, piece.end - piece.start);
  };
  auto skipped = [&](const Piece &piece) {
    return piece.kind == PieceKind::blank || piece.kind == PieceKind::comment;
  };
  for (size_t index = 0; index < pieces.size(); ++index) {
    if (pieces[index].kind != PieceKind::other || input[pieces[index].start] != u'@')
      continue;
    size_t before = index;
    while (before > 0 && skipped(pieces[before - 1]))
      --before;
    size_t after = index + 1;
    while (after < pieces.size() && skipped(pieces[after]))
      ++after;
    if (before == 0 || after == pieces.size())
      continue;
    // An atom may hold more than the address: blanks beyond ASCII, which the cleaner trims.
    const Piece &localPiece = pieces[before - 1];
    const bool localFits = localPiece.kind == PieceKind::atom
                               ? text(localPiece).find(local) != ucstring::npos
                               : localPiece.kind == PieceKind::quoted && text(localPiece) == local;
    if (localFits && pieces[after].kind == PieceKind::atom &&
        text(pieces[after]).find(domain) != ucstring::npos)
      return true;
  }
  return false;
}

void checkCleaned(const ucstring &input, const ucstring &cleaned) {
  if (cleaned.find_first_of("\r\n"_uc) != ucstring::npos)
    fail("a cleaned address holds a line break", cleaned);
  SMTPEmail message;
  message.setRecipients(recipientTo, ucstringlist{cleaned});
  const stringlist envelope = message.getSMTPRecipients();
  if (envelope.size() != 1 || envelope[0].empty())
    fail("a cleaned address gives the envelope no address", cleaned);
  static const SMTPEmailEncoder encoder;
  SMTPHeaderField field(encoder, "To", charSetUTF8);
  field.appendMailbox(cleaned);
  MailboxText header;
  if (!readMailbox(headerValue(field.text()), &header))
    fail("the header of a cleaned address is no mailbox", cleaned);
  if (header.address() != ucstringFromString(envelope[0]))
    fail("the header and the envelope name different addresses", cleaned);
  if (!standsOutsideQuotesAndComments(input, header.address()))
    fail("an address taken from inside a quoted string or comment", input);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const ucstring input =
      ucstringFromUTF8String(std::string(reinterpret_cast<const char *>(data), size), true);

  ucstring cleaned;
  ucstring error;
  cleanOneEmailAddress(input, &cleaned, &error);
  if (!cleaned.empty()) {
    if (!error.empty())
      fail("an address both cleaned and refused", input);
    checkCleaned(input, cleaned);
  } else if (!stringTrim(input).empty() && error.empty()) {
    fail("an address neither cleaned nor refused", input);
  }

  const ucstringlist pieces = input.find_first_of(",;:"_uc) == ucstring::npos
                                  ? ucstringlist{input}
                                  : splitAddressList(input);
  size_t expected = 0;
  for (const ucstring &piece : pieces)
    expected += piece.empty() ? 0 : 1;
  ucstringlist good;
  ucstringlist bad;
  cleanEmailAddresses({input}, &good, &bad);
  if (good.size() + bad.size() != expected)
    fail("a list lost a piece", input);
  for (const ucstring &entry : good)
    checkCleaned(input, entry);

  ucstring name;
  ucstring address;
  ucstring trailer;
  splitMailboxText(input, &name, &address, &trailer);
  return 0;
}
