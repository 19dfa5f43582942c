// Address texts read as RFC 5322 reads them: quoted strings with their backslash escapes,
// comments, angle addresses and groups, so that a display name or a comment is never taken for an
// address and an address is never taken for a name.
#pragma once

#include <string>

#include "mailplugin/text/ucstring.h"

// One mailbox of an address text, each piece as written.
struct MailboxText {
  ucstring displayName; // the phrase before the angle address, comments left out, trimmed
  ucstring localPart;   // a dot-atom or a quoted string
  ucstring domain;      // a dot-atom or a domain literal with its brackets
  ucstring comments;    // every comment with its parentheses, separated by one blank
  bool angleAddress = false;

  ucstring address() const { return localPart + static_cast<unichar>(u'@') + domain; }
};

// Reads the text as exactly one mailbox: a display name and an angle address, or an address with
// comments around it. False for anything else: no address, two addresses, a group, an unclosed
// quoted string, comment or bracket, or characters no address text holds.
bool readMailbox(const ucstring &text, MailboxText *mailbox);

// Reads a stored mailbox the way the header and the envelope both take it. A text readMailbox
// reads gives its display name, its address (in angle brackets when the text has a name, a
// comment or brackets) and its comments. Any other text (stored with validation switched off)
// gives the text before the first "<" outside quoted strings and comments as the name, from that
// "<" to the next ">" as the address and the rest as the trailer; without such a "<" the whole
// text is the address.
void splitMailboxText(const ucstring &text, ucstring *name, ucstring *address, ucstring *trailer);

// The bare address mail to a mailbox text goes to, as splitMailboxText reads it, without its angle
// brackets.
ucstring bareMailboxAddress(const ucstring &text);

// True when the characters from start to end hold part of a quoted string or a comment but not
// the whole of it, as RFC 5322's tokens read the text: a backslash escapes the character after it,
// comments nest, and a quoted string or comment left open runs to the end of the text and is never
// whole.
bool cutsQuotedStringOrComment(const ucstring &text, size_t start, size_t end);

// Splits an address list at "," and ";" outside quoted strings and comments and leaves out group
// names ("Team:" before a group's members); every piece is trimmed, empty pieces included.
ucstringlist splitAddressList(const ucstring &text);

// The phrase read as its words mean: quoted strings without quotes and escapes, comments left
// out, atoms and the blanks between words as written.
ucstring phraseContent(const ucstring &phrase);

// True when the whole text is one quoted string, its inner quotes escaped.
bool isQuotedString(const ucstring &text);

// The text of a single quoted string or comment without its delimiters and escapes.
ucstring enclosedContent(const ucstring &quotedOrComment);

// The texts of the comments a text is made of, without parentheses and escapes; false when the
// text holds anything but comments and blanks.
bool readComments(const ucstring &text, ucstringlist *contents);

// True when a blank-separated word of the text is an RFC 2047 encoded word.
bool holdsEncodedWord(const ucstring &text);

// What a phrase of an address text is made of.
enum class PhraseKind {
  empty,
  atoms,         // atoms only (with dots), none of them an encoded word
  encodedWords,  // atoms only, printable ASCII, at least one an RFC 2047 encoded word
  oneQuotedWord, // a single quoted string
  mixed,         // quoted strings with other words, comments, or specials
};
PhraseKind phraseKind(const ucstring &phrase);

// True when the text is one RFC 2047 encoded word, "=?charset?B?text?=" or with "Q".
bool isEncodedWord(const ucstring &word);

// The text as an RFC 5322 quoted string: in double quotes, with DQ and "\" escaped.
template <class String> String quotedString(const String &text) {
  String quoted(1, '"');
  for (const auto unit : text) {
    if (unit == '"' || unit == '\\')
      quoted.push_back('\\');
    quoted.push_back(unit);
  }
  quoted.push_back('"');
  return quoted;
}
