// The plug-in's one text type, a string of UTF-16 code units, with its UTF-8 and 8-bit conversions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// One UTF-16 code unit, as Foundation's unichar.
typedef unsigned short unichar;

// Unit-buffer primitives over raw arrays of 16-bit units.

// The number of units before the first zero unit.
inline size_t uclen(const unichar *units) {
  const unichar *end = units;
  while (*end != 0)
    ++end;
  return static_cast<size_t>(end - units);
}

// -1 or 1 at the first unit that differs (compared unsigned), 0 when count units are equal.
inline int ucmemcmp(const unichar *first, const unichar *second, size_t count) {
  for (size_t index = 0; index < count; ++index) {
    if (first[index] != second[index])
      return first[index] < second[index] ? -1 : 1;
  }
  return 0;
}

// The first of count units equal to unit, or null.
inline const unichar *ucmemchr(const unichar *units, unichar unit, size_t count) {
  for (size_t index = 0; index < count; ++index) {
    if (units[index] == unit)
      return units + index;
  }
  return nullptr;
}

// Copies count units between ranges that do not overlap; returns target.
inline unichar *ucmemcpy(unichar *target, const unichar *source, size_t count) {
  if (count != 0)
    std::memcpy(target, source, count * sizeof(unichar));
  return target;
}

// Stores unit into count units; returns units.
inline unichar *ucmemset(unichar *units, unichar unit, size_t count) {
  for (size_t index = 0; index < count; ++index)
    units[index] = unit;
  return units;
}

// Character traits of ucstring: units compare as unsigned 16-bit numbers.
struct unichar_traits {
  typedef unichar char_type;
  typedef unsigned int int_type;
  typedef std::streamoff off_type;
  typedef std::u16streampos pos_type;
  typedef std::mbstate_t state_type;

  static void assign(char_type &target, const char_type &source) noexcept { target = source; }
  static constexpr bool eq(char_type first, char_type second) noexcept { return first == second; }
  static constexpr bool lt(char_type first, char_type second) noexcept { return first < second; }
  static int compare(const char_type *first, const char_type *second, size_t count) {
    return ucmemcmp(first, second, count);
  }
  static size_t length(const char_type *units) { return uclen(units); }
  static const char_type *find(const char_type *units, size_t count, const char_type &unit) {
    return ucmemchr(units, unit, count);
  }
  static char_type *move(char_type *target, const char_type *source, size_t count) {
    if (count != 0)
      std::memmove(target, source, count * sizeof(char_type));
    return target;
  }
  static char_type *copy(char_type *target, const char_type *source, size_t count) {
    return ucmemcpy(target, source, count);
  }
  static char_type *assign(char_type *units, size_t count, char_type unit) {
    return ucmemset(units, unit, count);
  }
  static constexpr char_type to_char_type(int_type value) noexcept {
    return static_cast<char_type>(value);
  }
  static constexpr int_type to_int_type(char_type unit) noexcept { return unit; }
  static constexpr bool eq_int_type(int_type first, int_type second) noexcept {
    return first == second;
  }
  static constexpr int_type eof() noexcept { return static_cast<int_type>(0xFFFFFFFFu); }
  static constexpr int_type not_eof(int_type value) noexcept { return value == eof() ? 0 : value; }
};

typedef std::basic_string<unichar, unichar_traits> ucstring;
typedef std::basic_string_view<unichar, unichar_traits> ucstring_view;
typedef std::vector<ucstring> ucstringlist;
typedef std::vector<std::string> stringlist;

template <> struct std::hash<ucstring> {
  size_t operator()(const ucstring &text) const noexcept {
    return std::hash<std::u16string_view>()(
        std::u16string_view(reinterpret_cast<const char16_t *>(text.data()), text.size()));
  }
};

// Writes the UTF-8 form of a text (for logs and test messages).
std::ostream &operator<<(std::ostream &stream, const ucstring &text);

// UTF-8.

// The UTF-8 form of a text. Unpaired surrogates become question marks.
std::string ucstringToUTF8String(const ucstring &text);
// Appends the UTF-8 form of a text to *target (nothing when target is null or the text is empty).
void ucstringToUTF8String(const ucstring &text, std::string *target);
// Decodes count bytes of UTF-8. Undecodable bytes (a lead without its continuation bytes, an
// overlong form, a stray continuation byte, F8 to FF) become question marks one by one, or keep
// their own value when keepInvalidBytes is set; the bytes behind them are decoded on their own.
ucstring _ucstringFromUTF8String(const char *bytes, size_t count, bool keepInvalidBytes);
// Decodes every byte of a string, zero bytes included.
ucstring ucstringFromUTF8String(const std::string &bytes, bool keepInvalidBytes = false);
// Decodes the bytes of a zero-terminated string before the terminator.
ucstring ucstringFromUTF8CStr(const char *bytes, bool keepInvalidBytes = false);

// A text written in the source as UTF-8: "Send"_uc.
inline ucstring operator""_uc(const char *utf8, size_t count) {
  return _ucstringFromUTF8String(utf8, count, false);
}

// 8-bit strings: widens each byte to one unit, without decoding (for ASCII texts).
ucstring ucstringFromString(const std::string &bytes);
// The reverse: each unit cut to its low byte.
std::string ucstringToLowBytes(const ucstring &text);

// Typographic quotes: U+2018 and U+2019 become ', U+201C and U+201D become ".
void replaceSmartQuotes(ucstring *text);
ucstring replaceSmartQuotes(const ucstring &text);
void replaceSmartQuotes(ucstringlist *list);

#include "mailplugin/text/StrCat.h"
