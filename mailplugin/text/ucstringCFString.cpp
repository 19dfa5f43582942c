// Conversions between ucstring and Core Foundation strings.
#include "mailplugin/text/ucstringCFString.h"

#include <memory>
#include <new>

CFStringRef ucstringCreateCFStringRef(const ucstring &text) {
  return CFStringCreateWithCharacters(kCFAllocatorDefault, text.data(),
                                      static_cast<CFIndex>(text.size()));
}

ucstring ucstringFromCFStringRef(CFStringRef string) {
  if (string == nullptr)
    return ucstring();
  const CFIndex length = CFStringGetLength(string);
  if (length <= 0)
    return ucstring();
  if (const UniChar *units = CFStringGetCharactersPtr(string))
    return ucstring(units, static_cast<size_t>(length));
  // A failed allocation of the conversion buffer gives an empty result.
  std::unique_ptr<UniChar[]> buffer(new (std::nothrow) UniChar[static_cast<size_t>(length)]);
  if (!buffer)
    return ucstring();
  CFStringGetCharacters(string, CFRangeMake(0, length), buffer.get());
  return ucstring(buffer.get(), static_cast<size_t>(length));
}
