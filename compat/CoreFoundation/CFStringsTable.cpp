// .strings tables: the old-style list form with comments and escapes, or an XML property list.
#include "CFStringsTable.h"

#include <CoreFoundation/CFData.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFPropertyList.h>
#include <CoreFoundation/CFString.h>

#include "CFInternal.h"
#include "CFStringEncodingConverter.h"

namespace cfinternal {
namespace {

// Single-pass reader for entries of the form key = value; or key; alone. It keeps a view, so the
// text must outlive the parser, and position_ is never rewound, so one instance serves one parse.
class StringsParser {
public:
  explicit StringsParser(std::u16string_view text) : text_(text) {}

  // Returns a dictionary the caller must release. Text with nothing but space and comments gives
  // an empty table, while any syntax error discards the entries read so far and gives null.
  CFDictionaryRef parse() {
    CFMutableDictionaryRef table = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    while (true) {
      skipSpaceAndComments();
      if (position_ >= text_.size())
        return table;
      std::u16string key, value;
      if (!readToken(key)) {
        CFRelease(table);
        return nullptr;
      }
      skipSpaceAndComments();
      if (peek() == u'=') {
        ++position_;
        skipSpaceAndComments();
        if (!readToken(value)) {
          CFRelease(table);
          return nullptr;
        }
        skipSpaceAndComments();
      } else {
        // An entry without an equals sign maps the key to itself, so Yes; stores "Yes" under
        // "Yes".
        value = key;
      }
      // The semicolon is required after the last entry too; at the end of the text peek gives 0
      // and the parse fails here.
      if (peek() != u';') {
        CFRelease(table);
        return nullptr;
      }
      ++position_;
      CFStringRef keyString = createStringFromUnits(key);
      CFStringRef valueString = createStringFromUnits(value);
      // The table's callbacks retain both strings, which is why the local references are released
      // next. A repeated key replaces the earlier value.
      CFDictionarySetValue(table, keyString, valueString);
      CFRelease(keyString);
      CFRelease(valueString);
    }
  }

private:
  // Returns 0 at the end, which matches no syntax character, so callers need no separate bounds
  // check.
  char16_t peek() const { return position_ < text_.size() ? text_[position_] : 0; }

  void skipSpaceAndComments() {
    while (position_ < text_.size()) {
      char16_t c = text_[position_];
      if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF) {
        ++position_;
      } else if (text_.compare(position_, 2, u"/*") == 0) {
        size_t end = text_.find(u"*/", position_ + 2);
        position_ = end == std::u16string_view::npos ? text_.size() : end + 2;
      } else if (text_.compare(position_, 2, u"//") == 0) {
        size_t end = text_.find(u'\n', position_);
        position_ = end == std::u16string_view::npos ? text_.size() : end + 1;
      } else {
        return;
      }
    }
  }

  // The slash is a word character, so an unquoted a//b is one token; comments are recognised only
  // between tokens.
  static bool isWordCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'+' || c == u'/' || c == u':' || c == u'.' || c == u'-';
  }

  static int hexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9')
      return c - u'0';
    if (c >= u'a' && c <= u'f')
      return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
      return c - u'A' + 10;
    return -1;
  }

  // Leaves position_ just after the token. An unquoted token needs at least one character, whereas
  // a quoted one may be empty but must be closed. The quoted path appends, so out has to start
  // empty.
  bool readToken(std::u16string &out) {
    if (peek() != u'"') {
      size_t start = position_;
      while (position_ < text_.size() && isWordCharacter(text_[position_]))
        ++position_;
      out.assign(text_.substr(start, position_ - start));
      return !out.empty();
    }
    ++position_;
    while (position_ < text_.size()) {
      char16_t c = text_[position_++];
      if (c == u'"')
        return true;
      if (c != u'\\') {
        out.push_back(c);
        continue;
      }
      if (position_ >= text_.size())
        return false;
      char16_t escape = text_[position_++];
      switch (escape) {
      case u'n':
        out.push_back(u'\n');
        break;
      case u't':
        out.push_back(u'\t');
        break;
      case u'r':
        out.push_back(u'\r');
        break;
      case u'a':
        out.push_back(u'\a');
        break;
      case u'b':
        out.push_back(u'\b');
        break;
      case u'f':
        out.push_back(u'\f');
        break;
      case u'v':
        out.push_back(u'\v');
        break;
      case u'U':
      case u'u': {
        char16_t value = 0;
        int digits = 0;
        while (digits < 4 && position_ < text_.size() && hexDigit(text_[position_]) >= 0) {
          value = static_cast<char16_t>(value * 16 + hexDigit(text_[position_++]));
          ++digits;
        }
        out.push_back(value);
        break;
      }
      default:
        // Up to three octal digits, the first already consumed: \101 runs 1, 8, 65 and gives "A".
        // The largest, \777, is 511 and fits in a unit.
        if (escape >= u'0' && escape <= u'7') {
          int value = escape - u'0';
          for (int digits = 1; digits < 3 && peek() >= u'0' && peek() <= u'7'; ++digits)
            value = value * 8 + (text_[position_++] - u'0');
          out.push_back(static_cast<char16_t>(value));
        } else {
          // Any other escaped character stands for itself, which covers the quote and the
          // backslash.
          out.push_back(escape);
        }
      }
    }
    return false;
  }

  std::u16string_view text_;
  size_t position_ = 0;
};

} // namespace

// The caller owns the returned dictionary; null means the bytes could not be decoded or the
// content was malformed.
CFDictionaryRef createStringsTable(std::string_view bytes) {
  std::u16string text;
  const auto *data = reinterpret_cast<const UInt8 *>(bytes.data());
  CFIndex length = static_cast<CFIndex>(bytes.size());
  // Only a byte-order mark of either endianness selects UTF-16; everything else must be valid
  // UTF-8. The size test comes first so that short input is not read past its end.
  bool utf16 = bytes.size() >= 2 &&
               ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
  if (utf16) {
    if (!decodeBytes(data, length, kCFStringEncodingUTF16, true, text))
      return nullptr;
  } else if (!decodeBytes(data, length, kCFStringEncodingUTF8, true, text)) {
    return nullptr;
  }
  // No token of the list form can start with "<", so that character, after leading space, is
  // enough to pick the XML path.
  size_t first = text.find_first_not_of(u" \t\r\n\xFEFF");
  if (first != std::u16string::npos && text.compare(first, 1, u"<") == 0) {
    std::string utf8 = utf8FromUnits(text);
    CFDataRef data8 = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(utf8.data()),
                                   static_cast<CFIndex>(utf8.size()));
    CFPropertyListRef list =
        CFPropertyListCreateWithData(nullptr, data8, kCFPropertyListImmutable, nullptr, nullptr);
    CFRelease(data8);
    // A dictionary root passes to the caller with its reference; any other root type is released
    // and reported as null.
    if (list && CFGetTypeID(list) == CFDictionaryGetTypeID())
      return static_cast<CFDictionaryRef>(list);
    if (list)
      CFRelease(list);
    return nullptr;
  }
  return StringsParser(text).parse();
}

} // namespace cfinternal
