// Whether a sender is one of the placeholders a fresh installation carries in place of a real one.
#pragma once

#include "mailplugin/text/ucstring.h"

// True for an empty From and for a From that is, as a whole and in any letter case, one of the
// placeholder addresses: a From with a display name never matches.
bool isPlaceholderSender(const ucstring &from);
