// The placeholder senders, compared whole and without regard to case.
#include "mailplugin/functions/PlaceholderSender.h"

#include <string>

#include "mailplugin/gui/PreferenceKeys.h"
#include "mailplugin/text/StringHelpers.h"

bool isPlaceholderSender(const ucstring &from) {
  const ucstring trimmed = stringTrim(from);
  if (trimmed.empty())
    return true;
  // The bare address inside the angle brackets of the From preference's default.
  const std::string placeholderSender = kPlaceholderSender;
  const size_t open = placeholderSender.find('<');
  const std::string placeholderAddress =
      placeholderSender.substr(open + 1, placeholderSender.find('>') - open - 1);
  const ucstring upper = stringNormalize(trimmed);
  return upper == stringNormalize(ucstringFromUTF8String(placeholderAddress)) ||
         upper == stringNormalize(ucstringFromUTF8CStr(kPlaceholderSenderAddress));
}
