// The escapes that keep every name of a folder listing or a search result on one line of its own.
#pragma once

#include <string>
#include <string_view>

namespace varnel {

// Appends the text with a carriage return written "%0D" and a line feed "%0A" (either would end
// the line early and forge an entry), "/" written "%2F" when asked, and a "%" that would read as
// one of these escapes written "%25", so that the name reads back as it is.
void appendEscapedListingText(std::u16string_view text, bool encodeSlashes, std::u16string &out);

} // namespace varnel
