// Tests of the regular-expression wrapper: syntaxes, whole-text matching, case folding,
// sub-matches, surrogate pairs and its error texts.
#include "mailplugin/text/StringRegEx.h"

#include <gtest/gtest.h>

namespace {

// Engines that fail with something other than a standard exception, to reach the wrapper's
// "Unknown Error" texts: traits that throw while matching, and an expression type that throws
// while compiling.
bool traitsThrow = false;
// Replaces the translate functions of Boost's traits by hiding them, which is enough because the
// regex type takes its traits as a template argument. Throwing an int matters: it is not derived
// from std::exception, so a handler for standard exceptions does not catch it.
struct ThrowingTraits : boost::cpp_regex_traits<wchar_t> {
  wchar_t translate(wchar_t unit) const { return translate(unit, false); }
  wchar_t translate(wchar_t unit, bool caseInsensitive) const {
    if (traitsThrow)
      throw 42;
    return caseInsensitive ? translate_nocase(unit) : unit;
  }
};
// The template hides the assign of basic_regex, so code that compiles through an iterator pair
// reaches the throw before the engine sees a single character.
struct ThrowingExpression : boost::basic_regex<wchar_t, boost::cpp_regex_traits<wchar_t>> {
  template <class Iterator>
  ThrowingExpression &assign(Iterator, Iterator, boost::regex_constants::syntax_option_type) {
    throw 42;
  }
};
typedef boost::match_results<std::wstring::const_iterator> WideMatch;

// The syntax is a plain integer rather than the enumeration so that the table can also hold values
// such as 7 and -1; the loop casts it just before use.
struct SyntaxCase {
  int32_t syntax;
  const char *expression;
  const char *matching;
  const char *notMatching;
};

TEST(StringRegEx, EverySyntaxSelectsItsOwnFlavour) {
  // Each pair of texts is picked so that a neighbouring flavour would give another answer. In
  // egrep and grep a newline separates alternatives, so "cd" matches the egrep row. The plus sign
  // repeats in egrep but is an ordinary character in basic and grep, which is why "a+" matches the
  // grep row and "aa" does not. Awk reads the backslash and t inside brackets as a tab.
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
    ASSERT_TRUE(regEx.setExpression(ucstringFromUTF8CStr(testCase.expression),
                                    static_cast<StringRegExSyntax>(testCase.syntax), false))
        << testCase.syntax << ": " << regEx.errorString();
    EXPECT_TRUE(regEx.match(ucstringFromUTF8CStr(testCase.matching)))
        << testCase.syntax << ": " << testCase.matching << ": " << regEx.errorString();
    EXPECT_FALSE(regEx.match(ucstringFromUTF8CStr(testCase.notMatching)))
        << testCase.syntax << ": " << testCase.notMatching;
  }
  // The extended syntax has no (?: group, so that expression fails to compile. Inside brackets it
  // takes the backslash literally, so the set holds a backslash and a t, where the awk row above
  // finds a tab.
  StringRegEx extended;
  EXPECT_FALSE(extended.setExpression("(?:ab)"_uc, regExSyntaxExtended, false));
  ASSERT_TRUE(extended.setExpression("[\\t]+"_uc, regExSyntaxExtended, false));
  EXPECT_TRUE(extended.match("t\\"_uc));
}

TEST(StringRegEx, MatchesOnlyTheWholeText) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression("a"_uc, regExSyntaxPerl, false));
  // A search would find the "a" in both "ab" and "ba"; the two texts check that neither extra
  // characters at the end nor at the start are tolerated.
  EXPECT_FALSE(regEx.match("ab"_uc));
  EXPECT_EQ(regEx.errorString(), "Could not Match string to Regular Expression.");
  EXPECT_FALSE(regEx.match("ba"_uc));
  EXPECT_TRUE(regEx.match("a"_uc));
  // A successful match must also clear the text that the failed ones left behind.
  EXPECT_EQ(regEx.errorString(), "");
}

TEST(StringRegEx, FoldsCaseOnlyWhenAsked) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression("abc"_uc, regExSyntaxPerl, true));
  EXPECT_TRUE(regEx.match("ABC"_uc));
  // Folding affects the comparison only: the result keeps the capitals of the text, not the small
  // letters of the expression.
  EXPECT_EQ(regEx.results().front(), "ABC"_uc);
  ASSERT_TRUE(regEx.setExpression("abc"_uc, regExSyntaxPerl, false));
  EXPECT_FALSE(regEx.match("ABC"_uc));
  // Folding has to reach ranges too, and syntaxes other than Perl.
  ASSERT_TRUE(regEx.setExpression("[a-c]+"_uc, regExSyntaxExtended, true));
  EXPECT_TRUE(regEx.match("aBC"_uc));
}

TEST(StringRegEx, HandsBackEverySubMatch) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression("^(a)(b)?$"_uc, regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match("a"_uc));
  // Entry 0 is the whole match and entry n is group n. The optional second group took no part, yet
  // it keeps its place as an empty string, so later groups would not shift.
  EXPECT_EQ(regEx.results(), (ucstringlist{"a"_uc, "a"_uc, ""_uc}));
  ASSERT_TRUE(regEx.setExpression("([^@]+)@((\\w+)\\.(\\w+))"_uc, regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match("jos\xC3\xA9@example.org"_uc));
  // Groups are numbered by their opening parenthesis, so the outer "example.org" comes before the
  // "example" and "org" nested in it. Four groups plus the whole match make five entries.
  EXPECT_EQ(regEx.results(), (ucstringlist{"jos\xC3\xA9@example.org"_uc, "jos\xC3\xA9"_uc,
                                           "example.org"_uc, "example"_uc, "org"_uc}));
  // A failed match leaves the results of the last successful one.
  EXPECT_FALSE(regEx.match("nobody"_uc));
  EXPECT_EQ(regEx.results().size(), 5u);
}

TEST(StringRegEx, TreatsASurrogatePairAsTwoCharacters) {
  // The two units are the UTF-16 form of one character. The wrapper hands them to the engine one
  // by one, so a dot covers half of the pair and two dots are needed for all of it.
  const ucstring pair{0xD83D, 0xDE00};
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression("^..$"_uc, regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(pair));
  EXPECT_EQ(regEx.results().front(), pair);
  ASSERT_TRUE(regEx.setExpression("x(.)(.)y"_uc, regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(ucstring{'x', 0xD83D, 0xDE00, 'y'}));
  // Groups may split the pair, and each lone half must come back as the unit it was.
  EXPECT_EQ(regEx.results()[1], ucstring{0xD83D});
  EXPECT_EQ(regEx.results()[2], ucstring{0xDE00});
  ASSERT_TRUE(regEx.setExpression("^.$"_uc, regExSyntaxPerl, false));
  EXPECT_FALSE(regEx.match(pair));
  // Units above 0x7FFF come back unchanged.
  ASSERT_TRUE(regEx.setExpression(ucstring{'(', 0xFFFD, '+', ')'}, regExSyntaxPerl, false));
  ASSERT_TRUE(regEx.match(ucstring{0xFFFD, 0xFFFD}));
  EXPECT_EQ(regEx.results()[1], (ucstring{0xFFFD, 0xFFFD}));
}

TEST(StringRegEx, ReportsEveryFailureAsAnErrorText) {
  StringRegEx regEx;
  EXPECT_FALSE(regEx.match("a"_uc));
  EXPECT_EQ(regEx.errorString(), "You must specify a Regular Expression first.");
  EXPECT_EQ(regEx.failure(), StringRegExFailure::noExpression);

  EXPECT_FALSE(regEx.setExpression(ucstring(), regExSyntaxPerl, false));
  EXPECT_EQ(regEx.errorString(), "The Regular Expression cannot be empty.");
  EXPECT_EQ(regEx.failure(), StringRegExFailure::emptyExpression);
  // The refused empty expression leaves nothing to match with, so this call reports the same text
  // as one made before any expression was set.
  EXPECT_FALSE(regEx.match("a"_uc));
  EXPECT_EQ(regEx.errorString(), "You must specify a Regular Expression first.");

  // In order: an unclosed group, repeat bounds in the wrong order, a range in the wrong order, and
  // a repeat with nothing before it.
  for (const char *malformed : {"(", "a{2,1}", "[z-a]", "*"}) {
    EXPECT_FALSE(regEx.setExpression(ucstringFromUTF8CStr(malformed), regExSyntaxPerl, false))
        << malformed;
    // Searching backwards from position 0 can only succeed at position 0, so this is a test for
    // the prefix.
    EXPECT_EQ(regEx.errorString().rfind("Could not compile regular expression: ", 0), 0u)
        << regEx.errorString();
    // The prefix with its final space is 38 characters long, so a greater size means that
    // something was appended.
    EXPECT_GT(regEx.errorString().size(), 38u) << "the engine's own message follows";
    EXPECT_EQ(regEx.failure(), StringRegExFailure::expressionInvalid);
  }
  // An expression that failed to compile is never matched against.
  EXPECT_FALSE(regEx.match("("_uc));
  EXPECT_EQ(regEx.errorString(), "You must specify a Regular Expression first.");

  ASSERT_TRUE(regEx.setExpression("a*"_uc, regExSyntaxPerl, false));
  // The expression "a*" could match an empty text, so this failure comes from the wrapper's own
  // rule and not from the engine.
  EXPECT_FALSE(regEx.match(ucstring()));
  EXPECT_EQ(regEx.errorString(), "The Match string is empty.");
  EXPECT_EQ(regEx.failure(), StringRegExFailure::emptyText);
  EXPECT_FALSE(regEx.match("b"_uc));
  EXPECT_EQ(regEx.failure(), StringRegExFailure::noMatch);
  EXPECT_TRUE(regEx.match("aa"_uc));
  EXPECT_EQ(regEx.failure(), StringRegExFailure::none);

  // Boost's complexity limit ends a runaway match with an error text, not an exception.
  ASSERT_TRUE(regEx.setExpression("(a|aa)*c"_uc, regExSyntaxPerl, false));
  // The group can split 40 letters into ones and twos in a huge number of ways. The final b rules
  // out the c in all of them, so backtracking would try them one after another until the limit
  // stops it.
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
  ASSERT_TRUE(matching.setExpression("abc"_uc, regExSyntaxPerl, false));
  // The flag goes up only after the expression has compiled, because compiling may call translate
  // as well. It comes down before the checks, since it is shared by the whole file.
  traitsThrow = true;
  EXPECT_FALSE(matching.match("abc"_uc));
  traitsThrow = false;
  EXPECT_EQ(matching.errorString(), "Could not Match Regular Expression: Unknown Error");
  EXPECT_EQ(matching.failure(), StringRegExFailure::engineFailed);

  StringRegExT<ThrowingExpression, WideMatch, std::wstring, ucstring> compiling;
  EXPECT_FALSE(compiling.setExpression("abc"_uc, regExSyntaxPerl, false));
  // This text has capitals in "Regular Expression", unlike the one for a standard exception from
  // the compiler, so the two prefixes are not interchangeable.
  EXPECT_EQ(compiling.errorString(), "Could not compile Regular Expression: Unknown Error");
}

TEST(StringRegEx, ALaterExpressionReplacesTheFirst) {
  StringRegEx regEx;
  ASSERT_TRUE(regEx.setExpression("a+"_uc, regExSyntaxPerl, false));
  // The second call changes the syntax along with the expression. In the basic syntax the plus
  // sign is literal, so "b+" matches itself, and "aa" shows that the first expression is gone.
  ASSERT_TRUE(regEx.setExpression("b+"_uc, regExSyntaxBasic, false));
  EXPECT_EQ(regEx.syntax(), regExSyntaxBasic);
  EXPECT_FALSE(regEx.match("aa"_uc));
  EXPECT_TRUE(regEx.match("b+"_uc));
  // The wrapper keeps both strings in wide form, hence the wide literals.
  EXPECT_EQ(regEx.expressionString(), L"b+");
  EXPECT_EQ(regEx.matchString(), L"b+");
}

} // namespace
