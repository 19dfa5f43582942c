// "SELF MATCHES %@": the whole string must match the expression, case counting; other formats
// and objects that are no strings are not taken.
#include <Foundation/NSPredicate.h>

#include <gtest/gtest.h>

namespace {

// Builds one predicate from a format and an expression, then evaluates it on strings, a number and
// null. Failure shows in two places: an unusable format or expression gives an empty reference at
// creation, while an unsuitable object merely evaluates to false.
TEST(NSPredicate, MatchesTheWholeStringWithCaseCounting) {
  NSRef<NSPredicate *> coded = NSPredicate::predicateWithFormat(
      CFSTR("SELF MATCHES %@"),
      CFSTR("[A-F0-9]{8}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{4}-[A-F0-9]{12}"));
  ASSERT_TRUE(coded);
  struct Case {
    CFStringRef text;
    bool matches;
  };
  // The rejected samples each differ in one way: lower-case digits, text after the match, text
  // before it, and nothing at all. A search for the expression anywhere would accept the second
  // and third of these.
  for (const Case &sample : {
           Case{CFSTR("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"), true},
           Case{CFSTR("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"), false},
           Case{CFSTR("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9.old"), false},
           Case{CFSTR("x0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"), false},
           Case{CFSTR(""), false},
       })
    EXPECT_EQ(coded->evaluateWithObject(sample.text), sample.matches);
  // A number is not converted to text first; it simply does not match, and null is treated alike.
  const int twelve = 12;
  NSRef<CFNumberRef> number =
      NSRef<CFNumberRef>::adopt(CFNumberCreate(nullptr, kCFNumberIntType, &twelve));
  EXPECT_FALSE(coded->evaluateWithObject(number.get()));
  EXPECT_FALSE(coded->evaluateWithObject(nullptr));
}

TEST(NSPredicate, OtherFormatsAndBrokenExpressionsGiveNoPredicate) {
  EXPECT_FALSE(NSPredicate::predicateWithFormat(CFSTR("SELF LIKE %@"), CFSTR("a*")));
  // An expression that does not compile must be reported here, before there is a predicate to
  // evaluate.
  EXPECT_FALSE(NSPredicate::predicateWithFormat(CFSTR("SELF MATCHES %@"), CFSTR("[unclosed")));
  EXPECT_FALSE(NSPredicate::predicateWithFormat(CFSTR("SELF MATCHES %@"), nullptr));
}

} // namespace
