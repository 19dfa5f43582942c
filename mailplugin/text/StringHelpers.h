// Free helpers over ucstring and 8-bit strings: trimming, cases, searching, replacing, numbers.
//
// Positions count units (bytes for 8-bit strings); a position that does not exist is npos.
// Case-insensitive work touches only the ASCII letters A to Z and a to z.
#pragma once

#include <cstdint>
#include <string>

#include "mailplugin/text/ucstring.h"

// White space: 8-bit the bytes 0x09 to 0x0D and 0x20; UTF-16 the Unicode blank set.
inline bool stringIsWhiteSpace(char byte) {
  return byte == 0x20 || (byte >= 0x09 && byte <= 0x0D);
}
bool stringIsWhiteSpace(unichar unit);

// ASCII-only case change of one unit.
template <class Unit> inline Unit stringUpperCaseChar(Unit unit) {
  return (unit >= 'a' && unit <= 'z') ? static_cast<Unit>(unit - ('a' - 'A')) : unit;
}
template <class Unit> inline Unit stringLowerCaseChar(Unit unit) {
  return (unit >= 'A' && unit <= 'Z') ? static_cast<Unit>(unit + ('a' - 'A')) : unit;
}

// Trimming.
template <class String> String stringTrimT(const String &text, bool trimStart, bool trimEnd);
std::string stringTrim(const std::string &text);
ucstring stringTrim(const ucstring &text);
ucstring stringTrimLeft(const ucstring &text);
std::string stringTrimRight(const std::string &text);
ucstring stringTrimRight(const ucstring &text);

// The first or last count units (the whole text when count reaches its length).
std::string stringLeft(const std::string &text, size_t count);
ucstring stringLeft(const ucstring &text, size_t count);
std::string stringRight(const std::string &text, size_t count);
ucstring stringRight(const ucstring &text, size_t count);

// Cases.
template <class String> String stringChangeCaseT(const String &text, bool upper);
std::string stringUpperCase(const std::string &text);
ucstring stringUpperCase(const ucstring &text);
ucstring stringLowerCase(const ucstring &text);
// A letter after white space is capitalised, every other ASCII letter made small.
ucstring stringTitleCase(const ucstring &text);

// For "name<separator>value": the trimmed name and the untrimmed value; empty without separator.
std::string stringName(const std::string &text, char separator);
ucstring stringName(const ucstring &text, unichar separator);
std::string stringValue(const std::string &text, char separator);
ucstring stringValue(const ucstring &text, unichar separator);

// Numbers, as strtol/wcstol and wcstod read them; no number gives 0.
int64_t stringToInteger(const std::string &text, int8_t base = 10);
int64_t stringToInteger(const ucstring &text, int8_t base = 10);
double stringToDouble(const ucstring &text);
std::string stringFromInteger(int64_t value);
// "%.*g" with the given number of significant digits.
std::string stringFromDouble(double value, int precision = 6);
// Two lower-case hexadecimal digits.
std::string hexStringFromChar(char byte);

// True for "T", "TRUE", "Y", "YES", "ON" (any case, trimmed) or a number of 1 or more.
bool stringParseBoolean(const std::string &text);
bool stringParseBoolean(const ucstring &text);

// The key form under which names and keywords are compared: trimmed, ASCII upper case.
std::string stringNormalize(const std::string &text);
ucstring stringNormalize(const ucstring &text);

bool stringHasDigits(const std::string &text);

// Replacing every occurrence; replaced text is never searched again; an empty target changes
// nothing. The case-insensitive flag affects only the matching.
std::string stringReplaceAll(const std::string &text, char target, char replacement,
                             bool caseInsensitive = false);
std::string stringReplaceAll(const std::string &text, const std::string &target,
                             const std::string &replacement, bool caseInsensitive = false);
ucstring stringReplaceAll(const ucstring &text, const ucstring &target, const ucstring &replacement,
                          bool caseInsensitive = false);
void stringReplaceAllInPlace(std::string *text, char target, char replacement,
                             bool caseInsensitive = false);
void stringReplaceAllInPlace(std::string *text, const std::string &target,
                             const std::string &replacement, bool caseInsensitive = false);
void stringReplaceAllInPlace(ucstring *text, unichar target, unichar replacement,
                             bool caseInsensitive = false);
void stringReplaceAllInPlace(ucstring *text, const ucstring &target, const ucstring &replacement,
                             bool caseInsensitive = false);

bool stringStartsWith(const std::string &text, const std::string &prefix,
                      bool caseInsensitive = false);
bool stringStartsWith(const ucstring &text, const ucstring &prefix, bool caseInsensitive = false);

// The position of the |n|-th match from start, forward for n > 0 and backward for n < 0; npos
// when there is none or n is 0. A start beyond the last possible match is lowered to it.
size_t stringFindNth(const std::string &text, char target, bool caseInsensitive = false,
                     size_t start = 0, int16_t n = 1);
size_t stringFindNth(const std::string &text, const std::string &target,
                     bool caseInsensitive = false, size_t start = 0, int16_t n = 1);
size_t stringFindNth(const ucstring &text, unichar target, bool caseInsensitive = false,
                     size_t start = 0, int16_t n = 1);
size_t stringFindNth(const ucstring &text, const ucstring &target, bool caseInsensitive = false,
                     size_t start = 0, int16_t n = 1);
template <class String>
size_t stringFindNthOfT(const String &text, const String &set, bool caseInsensitive, size_t start,
                        int16_t n, bool invert);
size_t stringFindNthOf(const std::string &text, const std::string &set,
                       bool caseInsensitive = false, size_t start = 0, int16_t n = 1);
size_t stringFindNthOf(const ucstring &text, const ucstring &set, bool caseInsensitive = false,
                       size_t start = 0, int16_t n = 1);
size_t stringFindNthNotOf(const ucstring &text, const ucstring &set, bool caseInsensitive = false,
                          size_t start = 0, int16_t n = 1);

// Character-class test over every unit of a non-empty text.
template <class String>
bool stringIsAlphaNumericT(const String &text, bool letters, bool digits, bool whiteSpace,
                           bool decimalPoint, bool severalPoints);
bool stringIsNumeric(const std::string &text, bool decimalPoint = false, bool whiteSpace = false,
                     bool severalPoints = false);
bool stringIsNumeric(const ucstring &text, bool decimalPoint = false, bool whiteSpace = false,
                     bool severalPoints = false);

// Keeps, in order, the characters of the text that occur in the set.
std::string stringFilter(const std::string &text, const std::string &allowed,
                         bool caseInsensitive = false);

// Reverse unit order (surrogate pairs are not kept together).
std::string stringReverse(const std::string &text);
ucstring stringReverse(const ucstring &text);

// True when a byte is 0x80 or above, or, with the flag, when a byte is "=".
bool stringCheckForHighASCII(const std::string &text, bool checkEqualsSign = false);

// Accented Latin letters replaced by their plain ASCII letters ("Æ" becomes "AE").
ucstring stringRemoveAccents(const ucstring &text);

// Unicode normalisation form NFC.
ucstring stringNormalizeUnicode(const ucstring &text);
// True when both texts are equal after NFC and ASCII upper-casing.
bool stringNormalizeUnicodeUpperCaseCompare(const ucstring &first, const ucstring &second);
