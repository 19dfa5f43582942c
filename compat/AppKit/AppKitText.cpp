// Text conversions through the Core Foundation string stand-in.
#include <AppKit/AppKitText.h>

namespace appkit {

// Converts text between Core Foundation strings, UTF-16 units and UTF-8 bytes. Conversions to and
// from UTF-8 go through a CFString, so the encoding work is left to Core Foundation. A null string
// comes out as empty text.
std::u16string unitsOf(CFStringRef string) {
  if (string == nullptr)
    return {};
  const CFIndex length = CFStringGetLength(string);
  std::u16string units(static_cast<std::size_t>(length), u'\0');
  if (length > 0)
    CFStringGetCharacters(string, CFRangeMake(0, length),
                          reinterpret_cast<UniChar *>(units.data()));
  return units;
}

NSRef<CFStringRef> stringOf(const std::u16string &units) {
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCharacters(
      kCFAllocatorDefault, reinterpret_cast<const UniChar *>(units.data()),
      static_cast<CFIndex>(units.size())));
}

std::string utf8Of(CFStringRef string) {
  if (string == nullptr)
    return {};
  const CFIndex length = CFStringGetLength(string);
  // The capacity is the worst case for the encoding, so one pass is enough; the resize to the
  // bytes actually written then drops the surplus.
  const CFIndex capacity = CFStringGetMaximumSizeForEncoding(length, kCFStringEncodingUTF8) + 1;
  std::string buffer(static_cast<std::size_t>(capacity), '\0');
  CFIndex used = 0;
  // With '?' as the loss byte, a unit that has no UTF-8 form, such as a lone surrogate, is
  // replaced instead of ending the conversion early.
  CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUTF8, '?', false,
                   reinterpret_cast<UInt8 *>(buffer.data()), capacity, &used);
  buffer.resize(static_cast<std::size_t>(used));
  return buffer;
}

std::string utf8Of(const std::u16string &units) {
  return utf8Of(stringOf(units).get());
}

std::u16string unitsOfUtf8(const std::string &text) {
  NSRef<CFStringRef> string = NSRef<CFStringRef>::adopt(
      CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8 *>(text.data()),
                              static_cast<CFIndex>(text.size()), kCFStringEncodingUTF8, false));
  return unitsOf(string.get());
}

} // namespace appkit
