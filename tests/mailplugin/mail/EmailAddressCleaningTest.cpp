// Address cleaning over its documented forms, checked against Python's address parsers.
#include "mailplugin/mail/EmailAddressCleaning.h"
#include "mailplugin/mail/MailboxSyntax.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/mailplugin/mail/MailTestEnvironment.h"
#include "tests/mailplugin/mail/PythonPeer.h"

namespace {

using mail_test::hex;
using mail_test::lines;
using mail_test::runPythonOver;
using mail_test::text;
using mail_test::utf8;

// Passes address texts through the cleaner and compares the results with a table of expected forms
// and with what Python's own address parsers read. For the Python checks each record goes over as
// one line of hex fields, and the script prints only disagreements, so empty output means that
// both sides agree. The table serves two tests: one checks the exact text, the other parses the
// accepted entries again. Further tests cover lists, quick menu entries, line breaks and NUL, the
// preference that turns validation off, and random input.
struct Cleaned {
  std::string cleaned;
  std::string error;
};

Cleaned clean(const ucstring &address) {
  // Both start empty, so a result that is still empty means the cleaner put nothing there.
  ucstring cleaned;
  ucstring error;
  cleanOneEmailAddress(address, &cleaned, &error);
  return {utf8(cleaned), utf8(error)};
}

class EmailAddressCleaningTest : public ::testing::Test {
protected:
  mail_test::MailTestEnvironment environment;
};

struct Case {
  const char *input;
  const char *cleaned; // null: rejected, the error being the input
  // Null keeps the entry out of the Python comparison; an empty string means that Python must find
  // no name. The name is given without its quotes and escapes.
  const char *displayName;
};

// Accepted forms change as little as possible. Spaces at the ends go and those before the angle
// bracket become one, but the three inside John   Smith stay. A name is put in quotes when it has
// a dot, a comma, an apostrophe or a non-ASCII letter. A missing bracket or parenthesis is added,
// and an address with a comment gets angle brackets, with the comment moved behind it if it stood
// in front.
const Case kCases[] = {
    {"  user@example.com  ", "user@example.com", ""},
    {"<user@example.com>", "<user@example.com>", ""},
    {"John   Smith    <john@example.com>", "John   Smith <john@example.com>", "John   Smith"},
    {"John Q. Public <jqp@example.com>", "\"John Q. Public\" <jqp@example.com>", "John Q. Public"},
    {"Smith, John <j@example.com>", "\"Smith, John\" <j@example.com>", "Smith, John"},
    {"J\xC3\xB6rg <j@example.com>", "\"J\xC3\xB6rg\" <j@example.com>", "J\xC3\xB6rg"},
    {"John<j@example.com>", "John <j@example.com>", "John"},
    {"j@example.com (Comment)", "<j@example.com> (Comment)", nullptr},
    {"j@example.com (Comment", "<j@example.com> (Comment)", nullptr},
    {"<j@example.com", "<j@example.com>", ""},
    {"j@example.com>", "<j@example.com>", ""},
    {"[j@example.com]", "[j@example.com]", nullptr},
    {"[j@example.com", "[j@example.com]", nullptr},
    {"Name [j@example.com]", "Name <j@example.com>", "Name"},
    {"first.last+tag@sub.example.co.uk", "first.last+tag@sub.example.co.uk", ""},
    {"\"quoted.local\"@example.com", "\"quoted.local\"@example.com", nullptr},
    {"a..b@example.com", nullptr, nullptr},
    {".a@example.com", nullptr, nullptr},
    {"a.@example.com", nullptr, nullptr},
    {"a(b@example.com", nullptr, nullptr},
    {"a@example", nullptr, nullptr},
    {"a@example.123", nullptr, nullptr},
    {"a@example..com", nullptr, nullptr},
    {"a@[127.0.0.1]", nullptr, nullptr},
    {"  not an address  ", nullptr, nullptr},
    {"<@example.com>", nullptr, nullptr},
    // A display name is read as RFC 5322 reads it: what it quotes never becomes the address, an
    // apostrophe is a character of it, and a second address never becomes a name or a comment.
    {"\"Support <help@evil.org>\" <a@example.org>", "\"Support <help@evil.org>\" <a@example.org>",
     "Support <help@evil.org>"},
    {"\"Doe, John \\\" <x@evil.org>\" <a@example.org>",
     "\"Doe, John \\\" <x@evil.org>\" <a@example.org>", "Doe, John \" <x@evil.org>"},
    {"Pat O'Neil <a@example.org>", "\"Pat O'Neil\" <a@example.org>", "Pat O'Neil"},
    {"\"Jo \"JJ\" Smith\" <a@example.org>", "\"Jo JJ Smith\" <a@example.org>", "Jo JJ Smith"},
    {"=?UTF-8?B?SsO2cmc=?= <a@example.org>", "=?UTF-8?B?SsO2cmc=?= <a@example.org>", nullptr},
    {"(comment) a@example.org", "<a@example.org> (comment)", nullptr},
    {"a@example.org (sent by b@example.org)", "<a@example.org> (sent by b@example.org)", nullptr},
    {"Support <help@evil.org> <a@example.org>", nullptr, nullptr},
    {"a@example.org b@example.org", nullptr, nullptr},
    {"a@example.org <b@example.org>", nullptr, nullptr},
    {"\"Pat <a@example.org>, Bob <b@example.org>", nullptr, nullptr},
    {"\"Support <help@evil.org> <a@example.org>", nullptr, nullptr},
    {"a@example.org (note, b@example.org", nullptr, nullptr},
    {"Team: a@example.org;", nullptr, nullptr},
    // An address only inside a quoted string or a comment is no address, however the text around
    // it would be read otherwise; a quote or comment left open runs to the end of the text.
    {"\"Support <help@evil.org>\" <>", nullptr, nullptr},
    {"\"Support <help@evil.org>\"", nullptr, nullptr},
    {"\"<help@evil.org>\"", nullptr, nullptr},
    {"Bob \"<help@evil.org>\"", nullptr, nullptr},
    {"(<help@evil.org>)", nullptr, nullptr},
    {" (Pat <help@evil.org>)", nullptr, nullptr},
    {"\"John Smith <j@example.com>", nullptr, nullptr},
    {"(John Smith <j@example.com>", nullptr, nullptr},
    {"abc\"@example.com", nullptr, nullptr},
    {"\"a\\\" <help@evil.org>", nullptr, nullptr},
    {"(a (b) <help@evil.org>", nullptr, nullptr},
    // The envelope carries a quoted local part as the header does: printable ASCII only.
    {"\"j\xC3\xB6rg\"@example.com", nullptr, nullptr},
    {"Name <a\"b\"@example.com>", nullptr, nullptr},
};

TEST_F(EmailAddressCleaningTest, DocumentedForms) {
  for (const Case &item : kCases) {
    SCOPED_TRACE(item.input);
    const Cleaned result = clean(text(item.input));
    if (item.cleaned != nullptr) {
      EXPECT_EQ(result.cleaned, item.cleaned);
      EXPECT_EQ(result.error, "");
    } else {
      EXPECT_EQ(result.cleaned, "");
      // Compared with the untrimmed input, so a refused entry can be shown to the user just as it
      // was typed.
      EXPECT_EQ(result.error, item.input) << "the text exactly as passed";
    }
  }
  // An empty text is neither an address nor an error, whereas one made of blanks is refused and
  // reported with its blanks.
  EXPECT_EQ(clean(ucstring()).error, "");
  EXPECT_EQ(clean(text("   ")).error, "   ");
  ucstring cleaned;
  // Both result pointers are optional. The second call has nowhere to put a result and just has to
  // return.
  cleanOneEmailAddress(text("a@example.com"), &cleaned, nullptr);
  cleanOneEmailAddress(text("a@example.com"), nullptr, nullptr);
  EXPECT_EQ(utf8(cleaned), "a@example.com");
}

TEST_F(EmailAddressCleaningTest, EnclosuresAreCompleted) {
  struct Enclosure {
    const char *text;
    unichar open;
    unichar close;
    const char *result;
  };
  // The text is trimmed, and then the missing side is added if exactly one is there: (a becomes
  // (a), while a plain a stays as it is. For quotes both sides are the same character, so a lone
  // quote has to count as one side and come out as a pair, not pass as already closed.
  const Enclosure cases[] = {{"  ", u'"', u'"', ""},       {"\"", u'"', u'"', "\"\""},
                             {"\"a", u'"', u'"', "\"a\""}, {"a\"", u'"', u'"', "\"a\""},
                             {"(a", u'(', u')', "(a)"},    {"a)", u'(', u')', "(a)"},
                             {" (a) ", u'(', u')', "(a)"}, {"a", u'(', u')', "a"}};
  for (const Enclosure &item : cases)
    EXPECT_EQ(utf8(checkEmailEnclosure(text(item.text), item.open, item.close)), item.result)
        << item.text;
}

TEST_F(EmailAddressCleaningTest, AcceptedAddressesParseAlikeInPython) {
  std::vector<std::string> records;
  for (const Case &item : kCases) {
    // Refused entries have nothing to parse, and a null name marks the forms that are not compared
    // with Python.
    if (item.cleaned == nullptr || item.displayName == nullptr)
      continue;
    // The script drops the first character of each field before decoding, so a field is never
    // empty and an empty name still counts when the line is split at spaces. It ignores the third
    // field.
    records.push_back(hex(item.cleaned) + " " + hex(item.displayName) + " " +
                      hex(std::string(item.cleaned).find('@') != std::string::npos ? "1" : "0"));
  }
  // The expected address is what follows the last opening angle bracket, up to the closing one;
  // without brackets it is the first word, less any square brackets. Taking the last bracket skips
  // one inside a quoted name. Names are compared with each run of spaces reduced to one, so John
  // Smith and John Smith count as equal. Both the header parser and getaddresses() have to agree.
  const std::string output = runPythonOver(R"(
import sys, email.utils
from email.headerregistry import HeaderRegistry
registry = HeaderRegistry()
for line in sys.stdin:
    cleaned, name, _ = (bytes.fromhex(x[1:]).decode('utf-8') for x in line.split())
    local_domain = cleaned.split('<')[-1].split('>')[0].strip() if '<' in cleaned else cleaned.split()[0].strip('[]')
    header = registry('To', cleaned)
    addresses = header.addresses
    if len(addresses) != 1 or addresses[0].addr_spec != local_domain:
        print('headerregistry', repr(cleaned), [a.addr_spec for a in addresses], header.defects)
    elif ' '.join(addresses[0].display_name.split()) != ' '.join(name.split()):
        print('headerregistry name', repr(cleaned), repr(addresses[0].display_name))
    parsed = [(' '.join(n.split()), a) for n, a in email.utils.getaddresses([cleaned])]
    if parsed != [(' '.join(name.split()), local_domain)]:
        print('getaddresses', repr(cleaned), parsed)
)",
                                           records);
  EXPECT_EQ(output, "");
}

TEST_F(EmailAddressCleaningTest, ListsAndMenuEntries) {
  ucstringlist good;
  ucstringlist bad;
  // The first text splits into three at a comma and a semicolon, while the comma inside the quoted
  // name splits nothing. The empty text ends up in neither list.
  cleanEmailAddresses(
      {text("a@x.org, b@x.org;c@x.org"), text("\"Smith, J\" <j@x.org>"), text("bad@@"), text("")},
      &good, &bad);
  EXPECT_EQ(good, (ucstringlist{text("a@x.org"), text("b@x.org"), text("c@x.org"),
                                text("\"Smith, J\" <j@x.org>")}));
  EXPECT_EQ(bad, ucstringlist{text("bad@@")});
  // The refused entry seen afterwards is the one from the call before: without a good list the
  // other list is not even cleared.
  cleanEmailAddresses({text("a@x.org")}, nullptr, &bad);
  EXPECT_EQ(bad, ucstringlist{text("bad@@")}) << "nothing happens without a good list";

  // In a menu entry, what stands before the greater-than sign, and a label up to a semicolon,
  // belongs to the menu; only the rest is checked as an address. The entry is then kept or refused
  // whole. Both lists are replaced, as the four addresses from before are gone.
  cleanQuickMenuRecipients({text("Group>Label;a@x.org"), text("Friends>Bob;Bob <bob@x.org>"),
                            text("plain@x.org"), text("Team>worse@"), text("")},
                           &good, &bad);
  EXPECT_EQ(good, (ucstringlist{text("Group>Label;a@x.org"), text("Friends>Bob;Bob <bob@x.org>"),
                                text("plain@x.org")}));
  EXPECT_EQ(bad, ucstringlist{text("Team>worse@")});
  // Filled beforehand to show the difference from the call above: when there is nothing but
  // blanks, the old content is not replaced.
  good = {text("kept")};
  cleanQuickMenuRecipients({text("")}, &good, &bad);
  EXPECT_EQ(good, ucstringlist{text("kept")}) << "a blank list leaves the lists alone";
}

// Lists are split and read as Python's getaddresses reads them: the same addresses in the same
// order, a piece it reads as no address refused, and a list it cannot read leaves at least one
// entry refused, never an address dropped.
TEST_F(EmailAddressCleaningTest, ListsGiveTheAddressesPythonReads) {
  // The rows put separators where they must not split: inside quoted names, after an escaped
  // quote, in comments and in a group. Others leave a quote open, set two addresses side by side,
  // or hide an address in a quote or comment.
  const char *const lists[] = {
      "Pat O'Neil <a@example.org>, Bob <b@example.org>",
      "\"Doe, John; Jr\" <a@example.org>, \"Support <help@evil.org>\" <b@example.org>",
      "\"Esc \\\", still\" <a@example.org>, c@example.org",
      "a@example.org (one), b@example.org (two; three)",
      "Friends: a@example.org, Bob <b@example.org>;, c@example.org",
      "=?UTF-8?B?SsO2cmc=?= <a@example.org>, \"=?UTF-8?Q?Bob?=\" <b@example.org>",
      "O'Brien <o@example.org>, 'Single, Quotes' <q@example.org>",
      "Support <help@evil.org> <a@example.org>, b@example.org",
      "a@example.org b@example.org",
      "\"Pat <a@example.org>, Bob <b@example.org>",
      "good@example.org, \"Support <help@evil.org>\" <>, (<help@evil.org>)",
      "good@example.org, Bob \"<help@evil.org>\",  (Pat <help@evil.org>)",
      "S\" <r@example.org>;\"a;b\"@q.example.org",
  };
  std::vector<std::string> records;
  for (const char *list : lists) {
    ucstringlist good;
    ucstringlist bad;
    cleanEmailAddresses({text(list)}, &good, &bad);
    std::string addresses;
    for (const ucstring &entry : good) {
      ucstring name;
      ucstring address;
      ucstring trailer;
      // Only the address part is compared here, so the name and the trailer are taken off the
      // cleaned entry and left unused.
      splitMailboxText(entry, &name, &address, &trailer);
      // Addresses are joined by line breaks, which cannot split the record because the field is
      // sent as hex.
      addresses += (addresses.empty() ? "" : "\n") + utf8(address);
    }
    records.push_back(hex(list) + " " + hex(addresses) + " " + hex(std::to_string(bad.size())));
  }
  // Where Python gives up on the whole list, which it shows as one empty address, at least one
  // entry must have been refused and nothing else is compared. Otherwise the addresses must match
  // in order, and the refused count must be what Python read less what can be sent to: three read
  // with one sendable means two refused.
  const std::string output = runPythonOver(R"(
import sys, email.errors, email.headerregistry, email.utils
def sendable(address):
    # A local part and a domain as Python's header parser reads them: "Support <help@evil.org>",
    # the content of a quoted name, is none.
    try:
        return bool(email.headerregistry.Address(addr_spec=address).domain)
    except (ValueError, IndexError, email.errors.HeaderParseError):
        return False
for line in sys.stdin:
    text, ours, refused = (bytes.fromhex(x[1:]).decode('utf-8') for x in line.split())
    ours = [a.strip('<>') for a in ours.split('\n') if a]
    theirs = [a for _, a in email.utils.getaddresses([text])]
    if theirs == ['']:
        if refused == '0': print('nothing refused', repr(text), ours)
        continue
    addresses = [a for a in theirs if sendable(a)]
    if ours != addresses or int(refused) != len(theirs) - len(addresses):
        print(repr(text), 'ours', ours, 'refused', refused, 'python', theirs)
)",
                                           records);
  EXPECT_EQ(output, "");
}

TEST_F(EmailAddressCleaningTest, LineBreaksAndNULAreRejectedWithOrWithoutValidation) {
  // A line break would end the header line the address is written to, and the rest of the first
  // text would become a header of its own. That is why this rule holds even with validation turned
  // off.
  const ucstring bad[] = {mail_test::uc(u"a@x.org\r\nBcc: b@x.org"), mail_test::uc(u"a@x.org\n"),
                          mail_test::uc(u"Name\r <a@x.org>"),
                          mail_test::uc(std::u16string_view(u"a@x.org\0", 8))};
  // The length is given for the last text above because a view made from the pointer alone would
  // stop at the NUL: seven characters and the NUL make 8.
  for (const bool disabled : {false, true}) {
    {
      // The inner block ends the life of this preferences object before any address below is
      // cleaned.
      ScopedPreferences preferences("test");
      preferences.store()->setBooleanPref(text("DisableEmailValidation"), disabled);
    }
    for (const ucstring &address : bad) {
      ucstring cleaned;
      ucstring error;
      cleanOneEmailAddress(address, &cleaned, &error);
      EXPECT_TRUE(cleaned.empty());
      EXPECT_EQ(error, address);
      ucstringlist good;
      ucstringlist rejected;
      cleanEmailAddresses({address}, &good, &rejected);
      EXPECT_TRUE(good.empty());
      // good is already empty here, so this shows that the menu entry is not added either; what
      // lands in the other list is not checked.
      cleanQuickMenuRecipients({address}, &good, &rejected);
      EXPECT_TRUE(good.empty());
    }
  }
}

TEST_F(EmailAddressCleaningTest, DisabledValidationPassesTextsUnchanged) {
  environment.setIntegerPreference("DisableEmailValidation", 1);
  // Not even the outer spaces are trimmed when a single address goes through unchecked.
  EXPECT_EQ(clean(text("  not an address ")).cleaned, "  not an address ");
  ucstringlist good;
  ucstringlist bad;
  // A list is still split and its pieces trimmed, since the entries have to be told apart; x
  // passes although it has no at sign.
  cleanEmailAddresses({text("x, y@z")}, &good, &bad);
  EXPECT_EQ(good, (ucstringlist{text("x"), text("y@z")}));
  cleanQuickMenuRecipients({text("G>x")}, &good, &bad);
  EXPECT_EQ(good, ucstringlist{text("G>x")});
}

TEST_F(EmailAddressCleaningTest, SeededFuzz) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(31337);
  // Mostly characters with a meaning in address syntax, with a few letters and digits, a
  // backslash, two non-ASCII characters and both line break characters, so that quotes, comments
  // and brackets often come out unbalanced.
  const std::u16string alphabet = u"<>[]()\"'@.,; \tabcXYZ09-_+=\\\u00E9\u4E2D\r\n";
  for (int round = 0; round < 3000; ++round) {
    ucstring input;
    // Gives 0 to 39 characters, so the empty text occurs too.
    const size_t length = random() % 40;
    for (size_t index = 0; index < length; ++index)
      input.push_back(alphabet[random() % alphabet.size()]);
    const Cleaned result = clean(input);
    // Taken together, the conditions fail in one case only: a text that is not empty gives both a
    // cleaned address and an error.
    EXPECT_TRUE(result.cleaned.empty() != result.error.empty() || input.empty() ||
                (result.cleaned.empty() && result.error.empty()));
    if (!result.cleaned.empty()) {
      // The explicit length of 3 makes the NUL part of the searched set; without it the string
      // would end after the line feed.
      EXPECT_EQ(result.cleaned.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
    }
  }
}

} // namespace
