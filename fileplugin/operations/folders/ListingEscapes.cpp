// The escapes of names in folder listings and search results.
#include "fileplugin/operations/folders/ListingEscapes.h"

namespace varnel {

namespace {

// Whether the text at a "%" reads as one of the escapes written here, so that the "%" itself
// must be escaped for the name to read back as it is.
bool startsEscape(std::u16string_view text, bool encodeSlashes) {
  if (text.size() < 3)
    return false;
  const char16_t high = text[1];
  const char16_t low = text[2] >= u'a' && text[2] <= u'z' ? text[2] - 32 : text[2];
  return (high == u'0' && (low == u'D' || low == u'A')) || (high == u'2' && low == u'5') ||
         (encodeSlashes && high == u'2' && low == u'F');
}

} // namespace

void appendEscapedListingText(std::u16string_view text, bool encodeSlashes, std::u16string &out) {
  for (std::size_t index = 0; index < text.size(); ++index) {
    const char16_t unit = text[index];
    if (unit == u'\r')
      out.append(u"%0D");
    else if (unit == u'\n')
      out.append(u"%0A");
    else if (encodeSlashes && unit == u'/')
      out.append(u"%2F");
    else if (unit == u'%' && startsEscape(text.substr(index), encodeSlashes))
      out.append(u"%25");
    else
      out.push_back(unit);
  }
}

} // namespace varnel
