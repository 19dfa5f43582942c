// Conversions between ucstring (and lists of them) and the host's text objects.
#pragma once

#include "host/sdk/TbWrapper.h"
#include "mailplugin/text/ucstring.h"

// The text's units, every U+0000 among them included; empty when the buffer cannot be allocated.
ucstring ucstringFromTBXText(const tbx::Text &text);
// Empties *list and fills it with the text's lines split at carriage returns: k carriage returns
// give k + 1 items. Nothing when list is null.
void ucstringlistFromTBXText(const tbx::Text &text, ucstringlist *list);
// Sets the held host text to the string's units; an empty string leaves it as it was.
void ucstringToTBXText(const ucstring &string, tbx::TextUniquePtr &text);
void ucstringToTBXText(const ucstring &string, tbx::Text &text);
// Sets the held host text to the items joined by carriage returns.
void ucstringlistToTBXText(const ucstringlist &list, tbx::TextUniquePtr &text);
void ucstringlistToTBXText(const ucstringlist &list, tbx::Text &text);
