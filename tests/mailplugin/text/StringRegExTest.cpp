// Tests of the regular-expression wrapper: syntaxes, whole-text matching, case folding,
// sub-matches, surrogate pairs and its error texts.
#include "mailplugin/text/StringRegEx.h"

#include <gtest/gtest.h>

namespace {

// Engines that fail with something other than a standard exception, to reach the wrapper's
// "Unknown Error" texts: traits that throw while matching, and an expression type that throws
// while compiling.
bool traitsThrow = false;
struct ThrowingTraits : boost::cpp_regex_traits<wchar_t> {
  wchar_t translate(wchar_t unit) const { return translate(unit, false); }
  wchar_t translate(wchar_t unit, bool caseInsensitive) const {
    if (traitsThrow)
      throw 42;
    return caseInsensitive ? translate_nocase(unit) : unit;
  }
};
struct ThrowingExpression : boost::basic_regex<wchar_t, boost::cpp_regex_traits<wchar_t>> {
  template <class Iterator>
  ThrowingExpression &assign(Iterator, Iterator, boost::regex_constants::syntax_option_type) {
    throw 42;
  }
};
typedef boost::match_results<std::wstring::const_iterator> WideMatch;

ucstring text(const char *utf8) {
  return ucstringFromUTF8CStr(utf8);
}

struct SyntaxCase {
  int32_t syntax;
  const char *expression;
  const char *matching;
  const char *notMatching;
};

TEST(StringRegEx, EverySyntaxSelectsItsOwnFlavour) {
  const SyntaxCase cases[] = {
      {regExSyntaxPerl, "(?:ab)+\\d", "abab1", "ab"},
      {regExSyntaxExtended, "(ab)+a{2}", "ababaa", "(ab)+a{2}"},
      {regExSyntaxEgrep, "xy+\ncd", "cd", "xy+"},
      {regExSyntaxAwk, "[\\t]+", "\t\t", "t"},
      {regExSyntaxBasic, "\\(ab\\)*a+", "ababa+", "aa"},
      {regExSyntaxGrep, "a+\ncd", "a+", "aa"},
      {regExSyntaxEmacs, "\\(a\\|b\\)+", "abba", "(a|b)+"},
      // Values outside 1 to 6 select the Perl syntax.
      {7, "(?:ab)+\\d", "abab1", "ab"},
      {-1, "(?:ab)+\\d", "abab1", "ab"},
  };
  for (const auto &testCase : cases) {
    StringRegEx regEx;
    ASSERT_TRUE(regEx.setExpression(text(testCase.expression),
                                    static_cast<StringRegExSyntax>(testCase.syntax), false))
        << testCase.syntax << ": " << regEx.errorString();
    EXPECT_TRUE(regEx.match(text(testCase.matching)))
        << testCase.syntax << ": " << testCase.matching << ": " << regEx.errorString();
    EXPECT_FALSE(regEx.match(text(testCase.notMatching)))
        << testCase.syntax << ": " << testCase.notMatching;
  }
  StringRegEx extended;
  EXPECT_FALSE(extended.setExpression(text("(?:ab)"), regExSyntaxExtended, false));
  ASSERT_TRUE(extended.setExpression(text("[\\t]+"), regExSyntaxExtended, false));
  EXPECT_TRUE(extended.match(text("t\\")));
}

TEST(StringRegEx, MatchesOnlyTheWholeText) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression(text("a"), regExSyntaxPerl, false));
  EXPECT_FALSE(regEx.match(text("ab")));
  EXPECT_EQ(regEx.errorString(), "Could not Match string to Regular Expression.");
  EXPECT_FALSE(regEx.match(text("ba")));
  EXPECT_TRUE(regEx.match(text("a")));
  EXPECT_EQ(regEx.errorString(), "");
}

TEST(StringRegEx, FoldsCaseOnlyWhenAsked) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression(text("abc"), regExSyntaxPerl, true));
  EXPECT_TRUE(regEx.match(text("ABC")));
  EXPECT_EQ(regEx.results().front(), text("ABC"));
  ASSERT_TRUE(regEx.setExpression(text("abc"), regExSyntaxPerl, false));
  EXPECT_FALSE(regEx.match(text("ABC")));
  ASSERT_TRUE(regEx.setExpression(text("[a-c]+"), regExSyntaxExtended, true));
  EXPECT_TRUE(regEx.match(text("aBC")));
}

TEST(StringRegEx, HandsBackEverySubMatch) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression(text("^(a)(b)?$"), regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(text("a")));
  EXPECT_EQ(regEx.results(), (ucstringlist{text("a"), text("a"), text("")}));
  ASSERT_TRUE(regEx.setExpression(text("([^@]+)@((\\w+)\\.(\\w+))"), regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(text("jos\xC3\xA9@example.org")));
  EXPECT_EQ(regEx.results(), (ucstringlist{text("jos\xC3\xA9@example.org"), text("jos\xC3\xA9"),
                                           text("example.org"), text("example"), text("org")}));
  // A failed match leaves the results of the last successful one.
  EXPECT_FALSE(regEx.match(text("nobody")));
  EXPECT_EQ(regEx.results().size(), 5u);
}

TEST(StringRegEx, TreatsASurrogatePairAsTwoCharacters) {
  const ucstring pair{0xD83D, 0xDE00};
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression(text("^..$"), regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(pair));
  EXPECT_EQ(regEx.results().front(), pair);
  ASSERT_TRUE(regEx.setExpression(text("x(.)(.)y"), regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(ucstring{'x', 0xD83D, 0xDE00, 'y'}));
  EXPECT_EQ(regEx.results()[1], ucstring{0xD83D});
  EXPECT_EQ(regEx.results()[2], ucstring{0xDE00});
  ASSERT_TRUE(regEx.setExpression(text("^.$"), regExSyntaxPerl, false));
  EXPECT_FALSE(regEx.match(pair));
  // Units above 0x7FFF come back unchanged.
  ASSERT_TRUE(regEx.setExpression(ucstring{'(', 0xFFFD, '+', ')'}, regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(ucstring{0xFFFD, 0xFFFD}));
  EXPECT_EQ(regEx.results()[1], (ucstring{0xFFFD, 0xFFFD}));
}

TEST(StringRegEx, ReportsEveryFailureAsAnErrorText) {
  StringRegEx regEx;
  EXPECT_FALSE(regEx.match(text("a")));
  EXPECT_EQ(regEx.errorString(), "You must specify a Regular Expression first.");
  EXPECT_EQ(regEx.failure(), StringRegExFailure::noExpression);

  EXPECT_FALSE(regEx.setExpression(ucstring(), regExSyntaxPerl, false));
  EXPECT_EQ(regEx.errorString(), "The Regular Expression cannot be empty.");
  EXPECT_EQ(regEx.failure(), StringRegExFailure::emptyExpression);
  EXPECT_FALSE(regEx.match(text("a")));
  EXPECT_EQ(regEx.errorString(), "You must specify a Regular Expression first.");

  for (const char *malformed : {"(", "a{2,1}", "[z-a]", "*"}) {
    EXPECT_FALSE(regEx.setExpression(text(malformed), regExSyntaxPerl, false)) << malformed;
    EXPECT_EQ(regEx.errorString().rfind("Could not compile regular expression: ", 0), 0u)
        << regEx.errorString();
    EXPECT_GT(regEx.errorString().size(), 38u) << "the engine's own message follows";
    EXPECT_EQ(regEx.failure(), StringRegExFailure::expressionInvalid);
  }
  // An expression that failed to compile is never matched against.
  EXPECT_FALSE(regEx.match(text("(")));
  EXPECT_EQ(regEx.errorString(), "You must specify a Regular Expression first.");

  ASSERT_TRUE(regEx.setExpression(text("a*"), regExSyntaxPerl, false));
  EXPECT_FALSE(regEx.match(ucstring()));
  EXPECT_EQ(regEx.errorString(), "The Match string is empty.");
  EXPECT_EQ(regEx.failure(), StringRegExFailure::emptyText);
  EXPECT_FALSE(regEx.match(text("b")));
  EXPECT_EQ(regEx.failure(), StringRegExFailure::noMatch);
  EXPECT_TRUE(regEx.match(text("aa")));
  EXPECT_EQ(regEx.failure(), StringRegExFailure::none);

  // Boost's complexity limit ends a runaway match with an error text, not an exception.
  ASSERT_TRUE(regEx.setExpression(text("(a|aa)*c"), regExSyntaxPerl, false));
  ucstring runaway(40, 'a');
  runaway.push_back('b');
  EXPECT_FALSE(regEx.match(runaway));
  EXPECT_EQ(regEx.errorString().rfind("Could not Match Regular Expression: ", 0), 0u)
      << regEx.errorString();
  EXPECT_GT(regEx.errorString().size(), 36u);
  EXPECT_EQ(regEx.failure(), StringRegExFailure::engineFailed);
}

TEST(StringRegEx, ReportsFailuresOtherThanStandardExceptions) {
  StringRegExT<boost::basic_regex<wchar_t, ThrowingTraits>, WideMatch, std::wstring, ucstring>
      matching;
  ASSERT_TRUE(matching.setExpression(text("abc"), regExSyntaxPerl, false));
  traitsThrow = true;
  EXPECT_FALSE(matching.match(text("abc")));
  traitsThrow = false;
  EXPECT_EQ(matching.errorString(), "Could not Match Regular Expression: Unknown Error");
  EXPECT_EQ(matching.failure(), StringRegExFailure::engineFailed);

  StringRegExT<ThrowingExpression, WideMatch, std::wstring, ucstring> compiling;
  EXPECT_FALSE(compiling.setExpression(text("abc"), regExSyntaxPerl, false));
  EXPECT_EQ(compiling.errorString(), "Could not compile Regular Expression: Unknown Error");
}

TEST(StringRegEx, ALaterExpressionReplacesTheFirst) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression(text("a+"), regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.setExpression(text("b+"), regExSyntaxBasic, false));
  EXPECT_EQ(regEx.syntax(), regExSyntaxBasic);
  EXPECT_FALSE(regEx.match(text("aa")));
  EXPECT_TRUE(regEx.match(text("b+")));
  EXPECT_EQ(regEx.expressionString(), L"b+");
  EXPECT_EQ(regEx.matchString(), L"b+");
}

} // namespace
