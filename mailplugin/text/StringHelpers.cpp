// Trimming, cases, name/value parts, numbers, searching, replacing and tests over strings.
#include "mailplugin/text/StringHelpers.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cwctype>
#include <new>
#include <string_view>
#include <vector>

namespace {

// Overloads for std::string and ucstring share the templates here, so a rule changed in a template
// changes for both. Searching has two engines: findNthPosition walks positions in either direction
// and asks a matcher about each, while findFrom only goes forward and drives the replacing of
// strings. Both report failure as npos. Trimming, title case and the character tests share one
// definition of white space, stringIsWhiteSpace. Results are new strings, except in the in-place
// forms, which do nothing when given a null pointer.
const size_t npos = static_cast<size_t>(-1);

// The unsigned value of a unit, so that 8-bit bytes of 0x80 and above compare as such.
inline unsigned unitValue(char byte) {
  return static_cast<unsigned char>(byte);
}
inline unsigned unitValue(unichar unit) {
  return unit;
}

// Ignoring case means comparing the upper-case forms of both units, one unit at a time, so a match
// always has the same length as its target.
template <class Unit> inline bool unitsEqual(Unit first, Unit second, bool caseInsensitive) {
  if (caseInsensitive)
    return stringUpperCaseChar(first) == stringUpperCaseChar(second);
  return first == second;
}

// The |n|-th position from start at which matches(position) holds, scanning forward for n > 0
// and backward for n < 0 over 0 to lastPosition.
template <class Matcher>
size_t findNthPosition(size_t lastPosition, size_t start, int16_t n, Matcher matches) {
  // There is no zeroth match, and without this test n == 0 would be treated as a backward search.
  if (n == 0)
    return npos;
  // Held as an int because the magnitude of -32768 does not fit in an int16_t.
  const int wanted = n < 0 ? -static_cast<int>(n) : n;
  // A start past the end is lowered to the last position, so npos as start means "from the end"
  // for a backward search. In "a.b.c", looking for '.' with n = -1 and start npos begins at 4 and
  // returns 3; with n = 2 and start 0 it passes 1 and also returns 3.
  size_t position = start > lastPosition ? lastPosition : start;
  int found = 0;
  for (;;) {
    if (matches(position) && ++found == wanted)
      return position;
    if (n > 0) {
      // Both bounds are tested before the step: going on would read past the text here, and below
      // it would wrap the unsigned position round from 0.
      if (position == lastPosition)
        return npos;
      ++position;
    } else {
      if (position == 0)
        return npos;
      --position;
    }
  }
}

template <class String>
size_t findNthUnit(const String &text, typename String::value_type target, bool caseInsensitive,
                   size_t start, int16_t n) {
  // The empty text has to be turned away first, since size() - 1 would wrap to a huge last
  // position.
  if (n == 0 || text.empty())
    return npos;
  return findNthPosition(text.size() - 1, start, n, [&](size_t position) {
    return unitsEqual(text[position], target, caseInsensitive);
  });
}

// The caller must make sure that the target fits at position, as nothing here checks the end of
// the text.
template <class String>
bool standsAt(const String &text, size_t position, const String &target, bool caseInsensitive) {
  for (size_t index = 0; index < target.size(); ++index) {
    if (!unitsEqual(text[position + index], target[index], caseInsensitive))
      return false;
  }
  return true;
}

template <class String>
size_t findNthString(const String &text, const String &target, bool caseInsensitive, size_t start,
                     int16_t n) {
  if (n == 0 || text.empty() || target.empty() || target.size() > text.size())
    return npos;
  // The last position is the last one where the target still fits, which keeps standsAt within the
  // text. Positions advance by one, so overlapping matches count: in "aaa" the second "aa" is at
  // 1.
  return findNthPosition(text.size() - target.size(), start, n, [&](size_t position) {
    return standsAt(text, position, target, caseInsensitive);
  });
}

// Where the next occurrence at or after position begins; npos when the target no longer fits.
// Unlike findNthString the start is never lowered, so text before position is never searched.
template <class String>
size_t findFrom(const String &text, const String &target, bool caseInsensitive, size_t position) {
  // The order of the tests matters: position is known to be within the text before it is
  // subtracted from the size. An empty target is never found, so replacing it leaves the text as
  // it was.
  if (target.empty() || position > text.size() || text.size() - position < target.size())
    return npos;
  const size_t last = text.size() - target.size();
  for (; position <= last; ++position) {
    if (standsAt(text, position, target, caseInsensitive))
      return position;
  }
  return npos;
}

template <class String>
String replaceAllCopy(const String &text, const String &target, const String &replacement,
                      bool caseInsensitive) {
  size_t found = findFrom(text, target, caseInsensitive, 0);
  if (found == npos)
    return text;
  String result;
  result.reserve(text.size());
  size_t rest = 0;
  // Each round copies the text between two matches, then the replacement, and resumes behind the
  // match. Matches therefore do not overlap: replacing "aa" by "b" in "aaa" takes the match at 0,
  // finds no room for another at 2 and appends the remaining "a", giving "ba".
  while (found != npos) {
    result.append(text, rest, found - rest);
    result.append(replacement);
    rest = found + target.size();
    found = findFrom(text, target, caseInsensitive, rest);
  }
  result.append(text, rest, String::npos);
  return result;
}

template <class String>
void replaceAllUnitsInPlace(String *text, typename String::value_type target,
                            typename String::value_type replacement, bool caseInsensitive) {
  if (text == nullptr)
    return;
  for (auto &unit : *text) {
    if (unitsEqual(unit, target, caseInsensitive))
      unit = replacement;
  }
}

// Splits at the first separator and trims the name, whereas valueOf returns the rest untrimmed.
// "Subject : a:b" split at ':' gives the name "Subject" and the value " a:b". Without a separator
// both are empty, so a caller cannot tell that case from an empty part.
template <class String> String nameOf(const String &text, typename String::value_type separator) {
  const size_t position = text.find(separator);
  if (position == String::npos)
    return String();
  return stringTrimT(text.substr(0, position), true, true);
}

template <class String> String valueOf(const String &text, typename String::value_type separator) {
  const size_t position = text.find(separator);
  if (position == String::npos)
    return String();
  return text.substr(position + 1);
}

template <class String>
bool startsWith(const String &text, const String &prefix, bool caseInsensitive) {
  // Guards the precondition of standsAt. An empty prefix passes and matches every text.
  if (text.size() < prefix.size())
    return false;
  return standsAt(text, 0, prefix, caseInsensitive);
}

// Case is folded for the letters a to z only, unlike unitsEqual, which relies on
// stringUpperCaseChar. Folding value again for each member is harmless, because an upper-case
// letter is outside the range and stays as it is.
template <class String> bool inSet(const String &set, unsigned value, bool caseInsensitive) {
  for (auto member : set) {
    unsigned memberValue = unitValue(member);
    if (caseInsensitive) {
      if (memberValue >= 'a' && memberValue <= 'z')
        memberValue -= 'a' - 'A';
      if (value >= 'a' && value <= 'z')
        value -= 'a' - 'A';
    }
    if (memberValue == value)
      return true;
  }
  return false;
}

inline bool isDigitUnit(unsigned value) {
  return value >= '0' && value <= '9';
}

// Bytes of 0x80 and above are never letters here, whatever the locale says, so the parts of a
// UTF-8 sequence are rejected. The overload for unichar asks iswalpha and so follows the current C
// locale.
inline bool isLetterUnit(char byte) {
  const unsigned value = unitValue(byte);
  return value < 0x80 && std::isalpha(static_cast<int>(value));
}
inline bool isLetterUnit(unichar unit) {
  return std::iswalpha(static_cast<wint_t>(unit)) != 0;
}

// Makes one wide character of each unit without joining surrogate pairs, which is enough for the
// number parsers that use it.
std::wstring widen(const ucstring &text) {
  std::wstring wide;
  wide.reserve(text.size());
  for (unichar unit : text)
    wide.push_back(static_cast<wchar_t>(unit));
  return wide;
}

// Reverses units, not characters: a sequence of several units comes out with its units in reverse
// order.
template <class String> String reverseOf(const String &text) {
  return String(text.rbegin(), text.rend());
}

} // namespace

bool stringIsWhiteSpace(unichar unit) {
  // Settles the low range at once: tab to carriage return (0x09 to 0x0D) and the space count,
  // other control codes such as 0x00 or 0x1B do not.
  if (unit <= 0x20)
    return unit == 0x20 || (unit >= 0x09 && unit <= 0x0D);
  switch (unit) {
  case 0x0085:
  case 0x00A0:
  case 0x1680:
  case 0x180E:
  case 0x200C:
  case 0x2028:
  case 0x2029:
  case 0x202F:
  case 0x205F:
  case 0x3000:
    return true;
  default:
    return unit >= 0x2000 && unit <= 0x200A;
  }
}

template <class String> String stringTrimT(const String &text, bool trimStart, bool trimEnd) {
  if (text.empty())
    return String();
  size_t begin = 0;
  if (trimStart) {
    while (begin < text.size() && stringIsWhiteSpace(text[begin]))
      ++begin;
  }
  size_t end = text.size();
  if (trimEnd) {
    // Stopping at begin keeps the length from going negative when the text is all white space;
    // three spaces give begin = end = 3 and an empty result.
    while (end > begin && stringIsWhiteSpace(text[end - 1]))
      --end;
  }
  return text.substr(begin, end - begin);
}
// The template body is in this source file, so other sources can link only to the instantiations
// named here; another string type needs a line of its own.
template std::string stringTrimT(const std::string &, bool, bool);
template ucstring stringTrimT(const ucstring &, bool, bool);

std::string stringTrim(const std::string &text) {
  return stringTrimT(text, true, true);
}
ucstring stringTrim(const ucstring &text) {
  return stringTrimT(text, true, true);
}
ucstring stringTrimLeft(const ucstring &text) {
  return stringTrimT(text, true, false);
}
std::string stringTrimRight(const std::string &text) {
  return stringTrimT(text, false, true);
}
ucstring stringTrimRight(const ucstring &text) {
  return stringTrimT(text, false, true);
}

std::string stringLeft(const std::string &text, size_t count) {
  // substr cuts a count that is too large down to what is there, so no test is needed, unlike in
  // stringRight, where the subtraction would wrap.
  return text.substr(0, count);
}
ucstring stringLeft(const ucstring &text, size_t count) {
  return text.substr(0, count);
}
std::string stringRight(const std::string &text, size_t count) {
  return count >= text.size() ? text : text.substr(text.size() - count);
}
ucstring stringRight(const ucstring &text, size_t count) {
  return count >= text.size() ? text : text.substr(text.size() - count);
}

// Converts unit by unit, so the result has exactly the length of the text.
template <class String> String stringChangeCaseT(const String &text, bool upper) {
  String result(text);
  for (auto &unit : result)
    unit = upper ? stringUpperCaseChar(unit) : stringLowerCaseChar(unit);
  return result;
}
template std::string stringChangeCaseT(const std::string &, bool);
template ucstring stringChangeCaseT(const ucstring &, bool);

std::string stringUpperCase(const std::string &text) {
  return stringChangeCaseT(text, true);
}
ucstring stringUpperCase(const ucstring &text) {
  return stringChangeCaseT(text, true);
}
ucstring stringLowerCase(const ucstring &text) {
  return stringChangeCaseT(text, false);
}

ucstring stringTitleCase(const ucstring &text) {
  ucstring result(text);
  bool afterWhiteSpace = false;
  for (unichar &unit : result) {
    if (stringIsWhiteSpace(unit)) {
      afterWhiteSpace = true;
    } else if (afterWhiteSpace) {
      unit = stringUpperCaseChar(unit);
      afterWhiteSpace = false;
    } else {
      unit = stringLowerCaseChar(unit);
    }
  }
  return result;
}

std::string stringName(const std::string &text, char separator) {
  return nameOf(text, separator);
}
ucstring stringName(const ucstring &text, unichar separator) {
  return nameOf(text, separator);
}
std::string stringValue(const std::string &text, char separator) {
  return valueOf(text, separator);
}
ucstring stringValue(const ucstring &text, unichar separator) {
  return valueOf(text, separator);
}

// Parsing stops at the first character that is no digit of the base, so "12abc" in base 10 gives
// 12 and text without a leading number gives 0, which looks the same as a real zero. Values out of
// range are clamped to the limits of long long, and base 0 lets a prefix such as 0x choose the
// base.
int64_t stringToInteger(const std::string &text, int8_t base) {
  return std::strtoll(text.c_str(), nullptr, base);
}

int64_t stringToInteger(const ucstring &text, int8_t base) {
  const std::wstring wide = widen(text);
  return std::wcstoll(wide.c_str(), nullptr, base);
}

double stringToDouble(const ucstring &text) {
  const std::wstring wide = widen(text);
  return std::wcstod(wide.c_str(), nullptr);
}

std::string stringFromInteger(int64_t value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%" PRId64, value);
  return buffer;
}

std::string stringFromDouble(double value, int precision) {
  char buffer[40];
  // The precision counts significant digits, not decimals, and %g changes to an exponent when the
  // number needs more: 1234.5 with precision 3 becomes "1.23e+03".
  std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
  return buffer;
}

std::string hexStringFromChar(char byte) {
  static const char digits[] = "0123456789abcdef";
  // The conversion to unsigned keeps both indexes within 0 to 15 even where char is signed; 0xE9
  // gives digits 14 and 9, "e9".
  const unsigned value = static_cast<unsigned char>(byte);
  // The braces build a string of two characters; parentheses would select the constructor that
  // takes a count and a character.
  return std::string{digits[value >> 4], digits[value & 0x0F]};
}

bool stringParseBoolean(const std::string &text) {
  const std::string key = stringNormalize(text);
  // The number is parsed only if a digit occurs somewhere, and -1 otherwise means "not true". " 2
  // " and "1st" count as true; "0", "-3" and "A1" do not, as strtol gives 0 for text that starts
  // with a letter.
  const long number = stringHasDigits(key) ? std::strtol(key.c_str(), nullptr, 10) : -1;
  return key == "T" || key == "TRUE" || key == "Y" || key == "YES" || key == "ON" || number >= 1;
}

bool stringParseBoolean(const ucstring &text) {
  std::string bytes(text.size(), 0);
  for (size_t index = 0; index < text.size(); ++index)
    bytes[index] = static_cast<char>(text[index] & 0xFF);
  return stringParseBoolean(bytes);
}

// Trims before changing case, so " yes " becomes "YES", the form stringParseBoolean compares with
// its words.
std::string stringNormalize(const std::string &text) {
  return stringChangeCaseT(stringTrimT(text, true, true), true);
}
ucstring stringNormalize(const ucstring &text) {
  return stringChangeCaseT(stringTrimT(text, true, true), true);
}

bool stringHasDigits(const std::string &text) {
  for (char byte : text) {
    if (isDigitUnit(unitValue(byte)))
      return true;
  }
  return false;
}

std::string stringReplaceAll(const std::string &text, char target, char replacement,
                             bool caseInsensitive) {
  std::string result(text);
  replaceAllUnitsInPlace(&result, target, replacement, caseInsensitive);
  return result;
}
std::string stringReplaceAll(const std::string &text, const std::string &target,
                             const std::string &replacement, bool caseInsensitive) {
  return replaceAllCopy(text, target, replacement, caseInsensitive);
}
ucstring stringReplaceAll(const ucstring &text, const ucstring &target, const ucstring &replacement,
                          bool caseInsensitive) {
  return replaceAllCopy(text, target, replacement, caseInsensitive);
}

void stringReplaceAllInPlace(std::string *text, char target, char replacement,
                             bool caseInsensitive) {
  replaceAllUnitsInPlace(text, target, replacement, caseInsensitive);
}
void stringReplaceAllInPlace(ucstring *text, unichar target, unichar replacement,
                             bool caseInsensitive) {
  replaceAllUnitsInPlace(text, target, replacement, caseInsensitive);
}
// The in-place forms build the new text once and swap it in, which replaces exactly as an
// overwrite would (inserted text is never searched) without moving the tail at every match.
void stringReplaceAllInPlace(std::string *text, const std::string &target,
                             const std::string &replacement, bool caseInsensitive) {
  // The new text is complete before it is assigned, so target or replacement may refer to *text
  // itself.
  if (text != nullptr)
    *text = replaceAllCopy(*text, target, replacement, caseInsensitive);
}
void stringReplaceAllInPlace(ucstring *text, const ucstring &target, const ucstring &replacement,
                             bool caseInsensitive) {
  if (text != nullptr)
    *text = replaceAllCopy(*text, target, replacement, caseInsensitive);
}

bool stringStartsWith(const std::string &text, const std::string &prefix, bool caseInsensitive) {
  return startsWith(text, prefix, caseInsensitive);
}
bool stringStartsWith(const ucstring &text, const ucstring &prefix, bool caseInsensitive) {
  return startsWith(text, prefix, caseInsensitive);
}

size_t stringFindNth(const std::string &text, char target, bool caseInsensitive, size_t start,
                     int16_t n) {
  return findNthUnit(text, target, caseInsensitive, start, n);
}
size_t stringFindNth(const std::string &text, const std::string &target, bool caseInsensitive,
                     size_t start, int16_t n) {
  return findNthString(text, target, caseInsensitive, start, n);
}
size_t stringFindNth(const ucstring &text, unichar target, bool caseInsensitive, size_t start,
                     int16_t n) {
  return findNthUnit(text, target, caseInsensitive, start, n);
}
size_t stringFindNth(const ucstring &text, const ucstring &target, bool caseInsensitive,
                     size_t start, int16_t n) {
  return findNthString(text, target, caseInsensitive, start, n);
}

template <class String>
size_t stringFindNthOfT(const String &text, const String &set, bool caseInsensitive, size_t start,
                        int16_t n, bool invert) {
  // An empty text or set yields npos whether or not the test is inverted.
  if (n == 0 || text.empty() || set.empty())
    return npos;
  return findNthPosition(text.size() - 1, start, n, [&](size_t position) {
    // Comparing with invert serves both searches: a position matches if it is in the set, or, when
    // inverted, if it is not.
    return inSet(set, unitValue(text[position]), caseInsensitive) != invert;
  });
}
template size_t stringFindNthOfT(const std::string &, const std::string &, bool, size_t, int16_t,
                                 bool);
template size_t stringFindNthOfT(const ucstring &, const ucstring &, bool, size_t, int16_t, bool);

size_t stringFindNthOf(const std::string &text, const std::string &set, bool caseInsensitive,
                       size_t start, int16_t n) {
  return stringFindNthOfT(text, set, caseInsensitive, start, n, false);
}
size_t stringFindNthOf(const ucstring &text, const ucstring &set, bool caseInsensitive,
                       size_t start, int16_t n) {
  return stringFindNthOfT(text, set, caseInsensitive, start, n, false);
}
size_t stringFindNthNotOf(const ucstring &text, const ucstring &set, bool caseInsensitive,
                          size_t start, int16_t n) {
  return stringFindNthOfT(text, set, caseInsensitive, start, n, true);
}

// Each unit must belong to a permitted kind, and the first that does not ends the test. Only kinds
// are checked, not the form of a number: with decimalPoint set, "." alone passes as numeric, while
// "-5" fails on its sign. An empty text fails.
template <class String>
bool stringIsAlphaNumericT(const String &text, bool letters, bool digits, bool whiteSpace,
                           bool decimalPoint, bool severalPoints) {
  if (text.empty())
    return false;
  int points = 0;
  for (auto unit : text) {
    const unsigned value = unitValue(unit);
    // A point is handled apart only when digits are allowed; in a test for letters alone it falls
    // through and is rejected. With decimalPoint set, "1.2" passes, but "1.2.3" also needs
    // severalPoints.
    if (value == '.' && digits) {
      if (!decimalPoint || (++points > 1 && !severalPoints))
        return false;
    } else if (stringIsWhiteSpace(unit)) {
      if (!whiteSpace)
        return false;
    } else if (letters && digits) {
      if (!isLetterUnit(unit) && !isDigitUnit(value))
        return false;
    } else if (letters) {
      if (!isLetterUnit(unit))
        return false;
    } else if (digits) {
      if (!isDigitUnit(value))
        return false;
    }
  }
  return true;
}
template bool stringIsAlphaNumericT(const std::string &, bool, bool, bool, bool, bool);
template bool stringIsAlphaNumericT(const ucstring &, bool, bool, bool, bool, bool);

bool stringIsNumeric(const std::string &text, bool decimalPoint, bool whiteSpace,
                     bool severalPoints) {
  return stringIsAlphaNumericT(text, false, true, whiteSpace, decimalPoint, severalPoints);
}
bool stringIsNumeric(const ucstring &text, bool decimalPoint, bool whiteSpace, bool severalPoints) {
  return stringIsAlphaNumericT(text, false, true, whiteSpace, decimalPoint, severalPoints);
}

std::string stringFilter(const std::string &text, const std::string &allowed,
                         bool caseInsensitive) {
  std::string result;
  try {
    // Reserving the full size first confines allocation to this call, as the result can never
    // outgrow the text. If it fails the result is empty, just as when no byte is allowed.
    result.reserve(text.size());
  } catch (const std::bad_alloc &) {
    return std::string();
  }
  for (char byte : text) {
    // Case matters only to the test; a byte that is kept goes into the result unchanged.
    if (inSet(allowed, unitValue(byte), caseInsensitive))
      result.push_back(byte);
  }
  return result;
}

std::string stringReverse(const std::string &text) {
  return reverseOf(text);
}
ucstring stringReverse(const ucstring &text) {
  return reverseOf(text);
}

bool stringCheckForHighASCII(const std::string &text, bool checkEqualsSign) {
  for (char byte : text) {
    // The comparison needs the unsigned value, because where char is signed a byte of 0x80 or
    // above is negative and would never reach the limit.
    if (unitValue(byte) >= 0x80 || (checkEqualsSign && byte == '='))
      return true;
  }
  return false;
}
