// The Support framework's UTF-16 string and its conversions from and to UTF-8.
#pragma once

#include <string>
#include <string_view>

typedef const struct __CFString *CFStringRef;

namespace Zenth {

class unistring : public std::u16string {
public:
  using std::u16string::u16string;
  unistring() = default;
  unistring(const std::u16string &text) : std::u16string(text) {}
  unistring(std::u16string &&text) : std::u16string(std::move(text)) {}

  // Replaces the contents by UTF-8 text; malformed sequences become U+FFFD.
  void ConvertFromCString(const char *text);
  void ConvertFromStdString(std::string_view text);
  // Replaces the contents by the UTF-16 units of a Core Foundation string (a null string empties
  // it). Defined in "host/support/unistringCoreFoundation.h", for code that links Core Foundation.
  inline void ConvertFromCFString(CFStringRef text);
  std::string ConvertToStdString() const;

  static unistring NumToString(long long number);
};

} // namespace Zenth
