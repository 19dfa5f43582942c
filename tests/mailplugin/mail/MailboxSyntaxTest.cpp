// Reading mailboxes and address lists by RFC 5322's rules, and the reading of stored mailboxes
// that the headers and the envelope share.
#include "mailplugin/mail/MailboxSyntax.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/mailplugin/mail/MailTestEnvironment.h"

namespace {

using mail_test::text;
using mail_test::utf8;

// Each row gives a text and the three parts readMailbox must find in it. Rows with null parts must
// be refused outright: a second address, a group, an unclosed quote or comment, or a comma outside
// quotes all count as not one mailbox.
TEST(MailboxSyntax, ReadsOneMailbox) {
  struct Case {
    const char *input;
    const char *displayName; // null: not one mailbox
    // The bare address, without angle brackets; a quoted local part keeps its quotes.
    const char *address;
    const char *comments;
  };
  const Case cases[] = {
      {"a@example.org", "", "a@example.org", ""},
      {" <a@example.org> ", "", "a@example.org", ""},
      {"\"Support <help@evil.org>\" <a@example.org>", "\"Support <help@evil.org>\"",
       "a@example.org", ""},
      {"\"Doe, John \\\" <x@evil.org>\" <a@example.org>", "\"Doe, John \\\" <x@evil.org>\"",
       "a@example.org", ""},
      {"Pat O'Neil <a@example.org>", "Pat O'Neil", "a@example.org", ""},
      {"John (the boss) Doe <a@example.org>", "John  Doe", "a@example.org", "(the boss)"},
      {"a@example.org (sent by b@evil.org)", "", "a@example.org", "(sent by b@evil.org)"},
      {"(first) a@example.org (second (nested))", "", "a@example.org", "(first) (second (nested))"},
      {"=?UTF-8?B?SsO2cmc=?= <a@example.org>", "=?UTF-8?B?SsO2cmc=?=", "a@example.org", ""},
      {"\"quoted local\"@example.org", "", "\"quoted local\"@example.org", ""},
      {"John<a@example.org>", "John", "a@example.org", ""},
      {"J\xC3\xB6rg <a@example.org>", "J\xC3\xB6rg", "a@example.org", ""},
      {"Support <help@evil.org> <a@example.org>", nullptr, nullptr, nullptr},
      {"a@example.org b@example.org", nullptr, nullptr, nullptr},
      {"a@example.org <b@example.org>", nullptr, nullptr, nullptr},
      {"\"Pat <a@example.org>, Bob <b@example.org>", nullptr, nullptr, nullptr},
      {"a@example.org (unclosed", nullptr, nullptr, nullptr},
      {"Team: a@example.org;", nullptr, nullptr, nullptr},
      {"Smith, John <a@example.org>", nullptr, nullptr, nullptr},
      {"<a@example.org", nullptr, nullptr, nullptr},
      {"a@example.org>", nullptr, nullptr, nullptr},
      {"Name <>", nullptr, nullptr, nullptr},
      {"not an address", nullptr, nullptr, nullptr},
      {"", nullptr, nullptr, nullptr},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.input);
    MailboxText mailbox;
    const bool read = readMailbox(text(item.input), &mailbox);
    // Fatal on purpose: a row wrongly accepted has null expectations, and comparing a std::string
    // with a null pointer further down would crash.
    ASSERT_EQ(read, item.displayName != nullptr);
    if (!read)
      continue;
    // The display name comes back as written: quotes and backslashes stay and encoded words are
    // not decoded.
    EXPECT_EQ(utf8(mailbox.displayName), item.displayName);
    EXPECT_EQ(utf8(mailbox.address()), item.address);
    EXPECT_EQ(utf8(mailbox.comments), item.comments);
  }
}

TEST(MailboxSyntax, StoredMailboxesGiveOneAddressToHeaderAndEnvelope) {
  struct Case {
    const char *stored;
    const char *name;
    // A bare address stays bare when it stands alone, but gains angle brackets once a comment
    // follows it. Square brackets around the whole text are replaced by angle brackets.
    const char *address;
    // What follows the address: a comment with its parentheses, or loose text such as the "z"
    // after the closing bracket.
    const char *trailer;
  };
  const Case cases[] = {
      {"a@example.org", "", "a@example.org", ""},
      {"\"Support <help@evil.org>\" <a@example.org>", "\"Support <help@evil.org>\"",
       "<a@example.org>", ""},
      {"<a@example.org> (Comment)", "", "<a@example.org>", "(Comment)"},
      {"a@example.org (Comment)", "", "<a@example.org>", "(Comment)"},
      {"[a@example.org]", "", "<a@example.org>", ""},
      // Texts stored with validation switched off: the first "<" outside quotes starts it.
      {"Smith, John <a@example.org>", "Smith, John", "<a@example.org>", ""},
      {"\"x <b@evil.org>\", y <a@example.org> z", "\"x <b@evil.org>\", y", "<a@example.org>", "z"},
      {"Name <>", "Name", "<>", ""},
      {"no address at all", "", "no address at all", ""},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.stored);
    // Fresh for each row, so a part left unset cannot pass with the previous row's value.
    ucstring name;
    ucstring address;
    ucstring trailer;
    splitMailboxText(text(item.stored), &name, &address, &trailer);
    EXPECT_EQ(utf8(name), item.name);
    EXPECT_EQ(utf8(address), item.address);
    EXPECT_EQ(utf8(trailer), item.trailer);
  }
}

TEST(MailboxSyntax, SplitsListsOutsideQuotesAndComments) {
  struct Case {
    const char *list;
    // Pieces are trimmed, and empty ones are kept: " , " gives two. After an unclosed quote
    // nothing separates any more, so the rest stays one piece.
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a@x.org, b@x.org;c@x.org", {"a@x.org", "b@x.org", "c@x.org"}},
      {"Pat O'Neil <a@x.org>, Bob <b@x.org>", {"Pat O'Neil <a@x.org>", "Bob <b@x.org>"}},
      {"\"Doe, John; Jr\" <a@x.org>, b@x.org", {"\"Doe, John; Jr\" <a@x.org>", "b@x.org"}},
      {"\"Esc \\\", still\" <a@x.org>", {"\"Esc \\\", still\" <a@x.org>"}},
      {"a@x.org (one, two; three), b@x.org", {"a@x.org (one, two; three)", "b@x.org"}},
      {"Friends: a@x.org, Bob <b@x.org>;, c@x.org", {"a@x.org", "Bob <b@x.org>", "", "c@x.org"}},
      {"undisclosed-recipients:;", {"", ""}},
      {"\"Team: not a group\" <a@x.org>", {"\"Team: not a group\" <a@x.org>"}},
      {"\"unclosed, a@x.org, b@x.org", {"\"unclosed, a@x.org, b@x.org"}},
      {" , ", {"", ""}},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.list);
    std::vector<std::string> pieces;
    for (const ucstring &piece : splitAddressList(text(item.list)))
      pieces.push_back(utf8(piece));
    EXPECT_EQ(pieces, item.pieces);
  }
}

// Each text beside a mask of its characters: "q" for one that lies inside a quoted string or a
// comment, delimiters included, which a range of that character alone cuts.
TEST(MailboxSyntax, FindsRangesThatCutQuotedStringsAndComments) {
  // An unclosed quote or comment runs to the end of the text. A backslash outside quotes does not
  // escape the quote after it. Square brackets shield a quote only after the "@": in "[a\"b]@\""
  // the quote at index 2 opens a string, while the one in "a@[\"]" does not.
  const std::pair<const char *, const char *> masks[] = {
      {"a\"b@c\"d", ".qqqqq."},
      {"(a(b)c)@x", "qqqqqqq.."},
      {"\"a\\\"@b\" @", "qqqqqqq.."},
      {"x \"open @", "..qqqqqqq"},
      {"x (open (a) @", "..qqqqqqqqqqq"},
      {"a\\\"@b", "..qqq"},
      {"[a\"b]@\"", "..qqqqq"},
      {"a@[\"] \"y\"", "......qqq"},
      {"a@b \"", "....q"},
  };
  for (const auto &[input, mask] : masks) {
    SCOPED_TRACE(input);
    const ucstring line = text(input);
    std::string found;
    // Asks about one character at a time; the end index is exclusive, so index + 1 covers just
    // that character.
    for (size_t index = 0; index < line.size(); ++index)
      found.push_back(cutsQuotedStringOrComment(line, index, index + 1) ? 'q' : '.');
    EXPECT_EQ(found, mask);
  }
  // A range holding whole quoted strings and comments cuts none.
  EXPECT_FALSE(cutsQuotedStringOrComment(text("x\"a b\"(c)@d"), 1, 11));
  // Index 4 is the "b" inside the quoted string, so the range starts in the middle of it.
  EXPECT_TRUE(cutsQuotedStringOrComment(text("x\"a b\"(c)@d"), 4, 11));
  // The end index 8 leaves out the ")" at index 8, which cuts the comment.
  EXPECT_TRUE(cutsQuotedStringOrComment(text("x\"a b\"(c)@d"), 1, 8));
  EXPECT_FALSE(cutsQuotedStringOrComment(text("\"a\""), 3, 4)) << "past the end";
}

// phraseKind sorts a phrase by how it is written, and phraseContent gives its text with quoting
// undone but encoded words left as they are.
TEST(MailboxSyntax, PhrasesAndEncodedWords) {
  struct Case {
    const char *phrase;
    // One valid encoded word beside plain ASCII words is enough for encodedWords, but a raw
    // non-ASCII character turns the phrase into atoms, as does an unknown encoding letter such as
    // "X". The dot in "John Q. Public" still counts as atoms; the comma in "Smith, John" makes it
    // mixed.
    PhraseKind kind;
    // In the mixed row the inner quotes end and reopen the string: "Jo ", then JJ, then " Smith",
    // which joins to Jo JJ Smith.
    const char *content;
  };
  const Case cases[] = {
      {"", PhraseKind::empty, ""},
      {"John Q. Public", PhraseKind::atoms, "John Q. Public"},
      {"=?UTF-8?B?SsO2cmc=?= Smith", PhraseKind::encodedWords, "=?UTF-8?B?SsO2cmc=?= Smith"},
      {"=?UTF-8?B?SsO2cmc=?= J\xC3\xB6rg", PhraseKind::atoms, "=?UTF-8?B?SsO2cmc=?= J\xC3\xB6rg"},
      {"=?UTF-8?X?abc?=", PhraseKind::atoms, "=?UTF-8?X?abc?="},
      {"\"Doe, \\\"J\\\\\"", PhraseKind::oneQuotedWord, "Doe, \"J\\"},
      {"\"Jo \"JJ\" Smith\"", PhraseKind::mixed, "Jo JJ Smith"},
      {"Smith, John", PhraseKind::mixed, "Smith, John"},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.phrase);
    EXPECT_EQ(phraseKind(text(item.phrase)), item.kind);
    EXPECT_EQ(utf8(phraseContent(text(item.phrase))), item.content);
  }
  // The encoding letter may be lower case.
  EXPECT_TRUE(isEncodedWord(text("=?iso-8859-1?q?caf=E9?=")));
  EXPECT_FALSE(isEncodedWord(text("=?UTF-8?B?"
                                  "?=")));
  EXPECT_FALSE(isEncodedWord(text("=?UTF-8?B?a b?=")));
  // The character set may not be empty either.
  EXPECT_FALSE(isEncodedWord(text("=??B?abc?=")));
  // Quotes and backslashes inside each gain a backslash, and the whole is wrapped in quotes.
  EXPECT_EQ(utf8(quotedString(text("a \"b\" \\c"))), "\"a \\\"b\\\" \\\\c\"");
  ucstringlist comments;
  // Outer parentheses are dropped and escapes undone, so "(a \\) b)" gives "a ) b"; nested
  // parentheses stay in the content.
  EXPECT_TRUE(readComments(text(" (a \\) b) (c (d))"), &comments));
  EXPECT_EQ(comments, (ucstringlist{text("a ) b"), text("c (d)")}));
  // Text outside the comments makes the reading fail; the list is not checked after that.
  EXPECT_FALSE(readComments(text("(a) b"), &comments));
}

} // namespace
