// The placeholder server and senders a fresh installation carries in place of real ones, and the
// test that refuses a sender address that is still a placeholder.
#pragma once

#include <string>

inline constexpr const char *kPlaceholderHost = "mail.example.com";
inline constexpr const char *kPlaceholderSender = "Mailvane Plus <mailvane@example.com>";
inline constexpr const char *kPlaceholderSenderAddress = "you@example.com";

// True when the address, trimmed and compared as a whole without regard to case, is one of the
// two placeholder addresses: the bare address inside kPlaceholderSender, or
// kPlaceholderSenderAddress. A text with a display name never matches.
bool isPlaceholderSenderAddress(const std::string &address);
