// The placeholder senders, compared whole and without regard to case.
#include "mailplugin/core/PlaceholderAddresses.h"

#include "mailplugin/text/StringHelpers.h"

bool isPlaceholderSenderAddress(const std::string &address) {
  // The bare address inside the angle brackets of the From preference's default.
  const std::string placeholderSender = kPlaceholderSender;
  const size_t open = placeholderSender.find('<');
  const std::string placeholderAddress =
      placeholderSender.substr(open + 1, placeholderSender.find('>') - open - 1);
  const std::string upper = stringNormalize(address);
  return upper == stringNormalize(placeholderAddress) ||
         upper == stringNormalize(std::string(kPlaceholderSenderAddress));
}
