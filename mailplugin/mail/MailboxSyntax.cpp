// Reading address texts by RFC 5322's lexical rules: a text is cut into blanks, comments, quoted
// strings, atoms, domain literals and single special characters, and mailboxes and lists are read
// from those tokens.
#include "mailplugin/mail/MailboxSyntax.h"

#include <vector>

#include "mailplugin/text/StringHelpers.h"

namespace {

// Cuts a text into tokens once and lets the readers work on those, so that separators, brackets
// and "@" inside quoted strings or comments are not mistaken for syntax. readMailbox is the strict
// reader and accepts exactly one well-formed mailbox; splitMailboxText tries it first and falls
// back to a rough cut for other texts. splitAddressList, phraseKind and the smaller helpers walk
// the same tokens for lists and display names. Nothing is shared between calls, and tokens are
// mere positions, useful only together with the text they were cut from.
enum class TokenKind { blank, comment, quoted, atom, domainLiteral, special, unclosed };

// The half-open range [start, end) of the text. The tokens follow each other without gaps, so
// joining their texts gives the whole text back; an unclosed token reaches to the end and is
// therefore the last.
struct Token {
  TokenKind kind;
  size_t start;
  size_t end;
};

bool isBlank(unichar unit) {
  return unit == u' ' || unit == u'\t';
}

// RFC 5322 atext, with the dot of obsolete phrases and dot-atoms, and every character beyond
// ASCII (RFC 6532).
bool isAtomCharacter(unichar unit) {
  if (unit >= 0x80)
    return true;
  if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
      (unit >= u'0' && unit <= u'9'))
    return true;
  // Left out, and so special, are the brackets and parentheses, "<", ">", ":", ";", "@", "\", the
  // comma, the double quote and control characters.
  const ucstring others = "!#$%&'*+-/=?^_`{|}~."_uc;
  return others.find(unit) != ucstring::npos;
}

// The end of an enclosure opened at `start`: just past its closing character, or npos when the
// text ends first. A backslash escapes the character after it; comments nest.
size_t enclosureEnd(const ucstring &text, size_t start, unichar close, bool nests) {
  // Quotes must be passed with nests false, because their opening and closing characters are equal
  // and the closing one would otherwise count as another opening. For "(a(b)c)" the depth goes 1,
  // 2, 1, 0 and the answer is 7. A backslash at the very end leaves the enclosure unclosed.
  const unichar open = text[start];
  int depth = 1;
  for (size_t index = start + 1; index < text.size(); ++index) {
    const unichar unit = text[index];
    if (unit == u'\\') {
      ++index;
    } else if (nests && unit == open) {
      ++depth;
    } else if (unit == close && --depth == 0) {
      return index + 1;
    }
  }
  return ucstring::npos;
}

// A "[" opens a domain literal only where a domain begins, after an "@" (blanks and comments
// between them allowed); anywhere else it is a special character, which hides no quoted string or
// comment after it.
std::vector<Token> tokenize(const ucstring &text) {
  std::vector<Token> tokens;
  bool domainFollows = false;
  size_t index = 0;
  while (index < text.size()) {
    const unichar unit = text[index];
    size_t end = index + 1;
    TokenKind kind = TokenKind::special;
    if (isBlank(unit)) {
      kind = TokenKind::blank;
      while (end < text.size() && isBlank(text[end]))
        ++end;
    } else if (unit == u'"' || unit == u'(' || (unit == u'[' && domainFollows)) {
      kind = unit == u'"'   ? TokenKind::quoted
             : unit == u'(' ? TokenKind::comment
                            : TokenKind::domainLiteral;
      end = enclosureEnd(text, index,
                         unit == u'"'   ? u'"'
                         : unit == u'(' ? u')'
                                        : u']',
                         unit == u'(');
      // The rest of the text becomes one token, so no separator or bracket after the unclosed
      // opening is seen by the readers.
      if (end == ucstring::npos) {
        kind = TokenKind::unclosed;
        end = text.size();
      }
    } else if (isAtomCharacter(unit)) {
      kind = TokenKind::atom;
      while (end < text.size() && isAtomCharacter(text[end]))
        ++end;
    }
    if (kind != TokenKind::blank && kind != TokenKind::comment)
      domainFollows = kind == TokenKind::special && unit == u'@';
    tokens.push_back({kind, index, end});
    index = end;
  }
  return tokens;
}

bool isSpecial(const Token &token, const ucstring &text, unichar which) {
  return token.kind == TokenKind::special && text[token.start] == which;
}

ucstring tokenText(const ucstring &text, const Token &token) {
  return text.substr(token.start, token.end - token.start);
}

// Reads local part "@" domain from the significant tokens [first, last).
bool readAddressSpec(const ucstring &text, const std::vector<Token> &tokens, size_t first,
                     size_t last, MailboxText *mailbox) {
  // Exactly three tokens are accepted, which turns away an empty "<>", "john doe@x" and a second
  // "@". Dots belong to atoms, so their placement is not checked here.
  if (last - first != 3)
    return false;
  const Token &local = tokens[first];
  const Token &domain = tokens[first + 2];
  if ((local.kind != TokenKind::atom && local.kind != TokenKind::quoted) ||
      !isSpecial(tokens[first + 1], text, u'@') ||
      (domain.kind != TokenKind::atom && domain.kind != TokenKind::domainLiteral))
    return false;
  mailbox->localPart = tokenText(text, local);
  mailbox->domain = tokenText(text, domain);
  return true;
}

} // namespace

// Works in two passes: the first collects comments and drops blanks, the second checks the order
// of what remains. On failure *mailbox is left untouched; it may be null when only the verdict
// matters.
bool readMailbox(const ucstring &text, MailboxText *mailbox) {
  MailboxText result;
  const std::vector<Token> all = tokenize(text);
  std::vector<Token> significant;
  size_t angleOpen = ucstring::npos;
  size_t angleClose = ucstring::npos;
  for (const Token &token : all) {
    if (token.kind == TokenKind::unclosed)
      return false;
    if (token.kind == TokenKind::comment) {
      if (!result.comments.empty())
        result.comments += u' ';
      result.comments += tokenText(text, token);
      continue;
    }
    if (token.kind == TokenKind::blank)
      continue;
    if (isSpecial(token, text, u'<')) {
      if (angleOpen != ucstring::npos)
        return false;
      // Both angle positions are indexes into significant, not into the text or into all.
      angleOpen = significant.size();
    } else if (isSpecial(token, text, u'>')) {
      if (angleClose != ucstring::npos || angleOpen == ucstring::npos)
        return false;
      angleClose = significant.size();
    }
    significant.push_back(token);
  }
  if (angleOpen == ucstring::npos) {
    if (!readAddressSpec(text, significant, 0, significant.size(), &result))
      return false;
  } else {
    if (angleClose == ucstring::npos || angleClose + 1 != significant.size() ||
        !readAddressSpec(text, significant, angleOpen + 1, angleClose, &result))
      return false;
    for (size_t index = 0; index < angleOpen; ++index) {
      if (significant[index].kind != TokenKind::atom &&
          significant[index].kind != TokenKind::quoted)
        return false;
    }
    // The phrase as written, without the comments between its words.
    ucstring phrase;
    // Walks all tokens again because significant has lost the blanks between the words. Quotes
    // stay in the display name; phraseContent is what removes them.
    for (const Token &token : all) {
      if (token.start >= significant[angleOpen].start)
        break;
      if (token.kind != TokenKind::comment)
        phrase += tokenText(text, token);
    }
    result.displayName = stringTrim(phrase);
    result.angleAddress = true;
  }
  if (mailbox != nullptr)
    *mailbox = result;
  return true;
}

// Never fails: a text that cannot be taken apart comes back whole in *address. The three outputs
// must not be null.
void splitMailboxText(const ucstring &text, ucstring *name, ucstring *address, ucstring *trailer) {
  const ucstring trimmed = stringTrim(text);
  name->clear();
  address->clear();
  trailer->clear();
  MailboxText mailbox;
  if (readMailbox(trimmed, &mailbox)) {
    *name = mailbox.displayName;
    *trailer = mailbox.comments;
    const bool bracketed = mailbox.angleAddress || !name->empty() || !trailer->empty();
    *address = bracketed ? "<"_uc + mailbox.address() + ">"_uc : mailbox.address();
    return;
  }
  const std::vector<Token> tokens = tokenize(trimmed);
  for (size_t index = 0; index < tokens.size(); ++index) {
    if (!isSpecial(tokens[index], trimmed, u'<'))
      continue;
    size_t close = index + 1;
    while (close < tokens.size() && !isSpecial(tokens[close], trimmed, u'>'))
      ++close;
    const size_t addressEnd = close < tokens.size() ? tokens[close].end : trimmed.size();
    *name = stringTrim(trimmed.substr(0, tokens[index].start));
    *address = trimmed.substr(tokens[index].start, addressEnd - tokens[index].start);
    *trailer = stringTrim(trimmed.substr(addressEnd));
    return;
  }
  // An address in square brackets, a form the address cleaner keeps.
  if (tokens.size() >= 2 && isSpecial(tokens.front(), trimmed, u'[') &&
      isSpecial(tokens.back(), trimmed, u']')) {
    bool inner = true;
    for (size_t index = 1; index + 1 < tokens.size(); ++index)
      inner = inner && !isSpecial(tokens[index], trimmed, u'[') &&
              !isSpecial(tokens[index], trimmed, u']');
    if (inner) {
      *address = "<"_uc + stringTrim(trimmed.substr(1, trimmed.size() - 2)) + ">"_uc;
      return;
    }
  }
  *address = trimmed;
}

// Removes one bracket from each end, each on its own, so "Ann <a@b" still gives "a@b". Nothing is
// validated: a text without any address comes back trimmed.
ucstring bareMailboxAddress(const ucstring &text) {
  ucstring name;
  ucstring address;
  ucstring trailer;
  splitMailboxText(text, &name, &address, &trailer);
  address = stringTrim(address);
  if (!address.empty() && address.front() == u'<')
    address.erase(0, 1);
  if (!address.empty() && address.back() == u'>')
    address.pop_back();
  return address;
}

// Tells whether cutting out [start, end) would split an enclosure. In "\"a,b\" c" the quoted
// string covers [0, 5), so the range [0, 2) cuts it and [0, 5) does not. An empty range strictly
// inside it counts as a cut, and an unclosed enclosure counts as soon as the range touches it.
bool cutsQuotedStringOrComment(const ucstring &text, size_t start, size_t end) {
  for (const Token &token : tokenize(text)) {
    if (token.end <= start || token.start >= end)
      continue;
    if (token.kind == TokenKind::unclosed ||
        ((token.kind == TokenKind::quoted || token.kind == TokenKind::comment) &&
         (token.start < start || token.end > end)))
      return true;
  }
  return false;
}

ucstringlist splitAddressList(const ucstring &text) {
  ucstringlist pieces;
  size_t pieceStart = 0;
  bool pieceHasAt = false;
  int angleDepth = 0;
  for (const Token &token : tokenize(text)) {
    if (token.kind != TokenKind::special)
      continue;
    const unichar unit = text[token.start];
    if (unit == u'<') {
      ++angleDepth;
    } else if (unit == u'>') {
      angleDepth = angleDepth > 0 ? angleDepth - 1 : 0;
    } else if (unit == u'@') {
      pieceHasAt = true;
    } else if (unit == u',' || unit == u';') {
      pieces.push_back(stringTrim(text.substr(pieceStart, token.start - pieceStart)));
      pieceStart = token.end;
      pieceHasAt = false;
      // Without this reset an unclosed "<" in one entry would keep a group name in a later one
      // from being recognised.
      angleDepth = 0;
    } else if (unit == u':' && angleDepth == 0 && !pieceHasAt) {
      // A group's name: its members follow, up to the ";" that ends it.
      pieceStart = token.end;
    }
  }
  pieces.push_back(stringTrim(text.substr(pieceStart)));
  return pieces;
}

// The string must be the whole text: a blank around it or a second string makes more tokens and
// the answer false.
bool isQuotedString(const ucstring &text) {
  const std::vector<Token> tokens = tokenize(text);
  return tokens.size() == 1 && tokens[0].kind == TokenKind::quoted;
}

// Drops the first and last characters without looking at them, so the argument must be a complete
// quoted string or comment. Parentheses of nested comments stay in the content.
ucstring enclosedContent(const ucstring &quotedOrComment) {
  ucstring content;
  if (quotedOrComment.size() < 2)
    return content;
  for (size_t index = 1; index + 1 < quotedOrComment.size(); ++index) {
    // The bound keeps a backslash that stands last in the content as a character of its own,
    // instead of letting it pull in the closing character.
    if (quotedOrComment[index] == u'\\' && index + 2 < quotedOrComment.size())
      ++index;
    content.push_back(quotedOrComment[index]);
  }
  return content;
}

// Gives the name as a reader sees it: quotes and escapes are resolved and comments dropped, while
// blanks between words and special characters stay.
ucstring phraseContent(const ucstring &phrase) {
  ucstring content;
  for (const Token &token : tokenize(phrase)) {
    if (token.kind == TokenKind::comment)
      continue;
    const ucstring piece = tokenText(phrase, token);
    content += token.kind == TokenKind::quoted ? enclosedContent(piece) : piece;
  }
  return stringTrim(content);
}

// True for a text of comments and blanks only, an empty one included. On false, *contents may
// already hold the comments read up to that point.
bool readComments(const ucstring &text, ucstringlist *contents) {
  contents->clear();
  for (const Token &token : tokenize(text)) {
    if (token.kind == TokenKind::comment)
      contents->push_back(enclosedContent(tokenText(text, token)));
    else if (token.kind != TokenKind::blank)
      return false;
  }
  return true;
}

// Splits at blanks rather than by tokens, because the text of an encoded word may hold characters
// that are special elsewhere. The word must stand alone between blanks; "x=?utf-8?Q?a?=" does not
// count.
bool holdsEncodedWord(const ucstring &text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && !isBlank(text[end]))
      ++end;
    if (isEncodedWord(text.substr(start, end - start)))
      return true;
    start = end + 1;
  }
  return false;
}

// A comment, a special character or an unclosed enclosure makes the phrase mixed at once, whatever
// came before it.
PhraseKind phraseKind(const ucstring &phrase) {
  const std::vector<Token> tokens = tokenize(phrase);
  size_t words = 0;
  size_t quoted = 0;
  bool encoded = false;
  bool ascii = true;
  for (const Token &token : tokens) {
    switch (token.kind) {
    case TokenKind::blank:
      continue;
    case TokenKind::atom:
      ++words;
      encoded = encoded || isEncodedWord(tokenText(phrase, token));
      for (size_t index = token.start; index < token.end; ++index)
        ascii = ascii && phrase[index] < 0x80;
      continue;
    case TokenKind::quoted:
      ++words;
      ++quoted;
      continue;
    default:
      return PhraseKind::mixed;
    }
  }
  if (words == 0)
    return PhraseKind::empty;
  // One encoded word among plain ASCII atoms is enough for encodedWords. A single character beyond
  // ASCII in any atom turns the phrase into atoms, since it is then not fully encoded.
  if (quoted == 0)
    return encoded && ascii ? PhraseKind::encodedWords : PhraseKind::atoms;
  return words == 1 ? PhraseKind::oneQuotedWord : PhraseKind::mixed;
}

bool isEncodedWord(const ucstring &word) {
  // "=?" charset "?" encoding "?" text "?=", the charset a token, the text printable ASCII
  // without "?" and blanks.
  if (word.size() < 8 || word.compare(0, 2, "=?"_uc) != 0 ||
      word.compare(word.size() - 2, 2, "?="_uc) != 0)
    return false;
  // For "=?utf-8?Q?a?=" the inner text is "utf-8?Q?a": first is 5, the encoding letter stands at
  // 6, the second "?" at 7 and the text starts at 8.
  const ucstring inner = word.substr(2, word.size() - 4);
  const size_t first = inner.find(u'?');
  if (first == ucstring::npos || first == 0 || first + 2 >= inner.size() ||
      inner[first + 2] != u'?')
    return false;
  const unichar encoding = inner[first + 1];
  if (encoding != u'B' && encoding != u'b' && encoding != u'Q' && encoding != u'q')
    return false;
  for (size_t index = 0; index < inner.size(); ++index) {
    const unichar unit = inner[index];
    if (unit <= 0x20 || unit >= 0x7F)
      return false;
    if (unit == u'?' && index != first && index != first + 2)
      return false;
  }
  return first + 3 < inner.size();
}
