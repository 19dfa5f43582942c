// Builds the action lists of the scripted peer (peers/scripted_peer.py) for the SMTP client's
// tests: exact replies, and a line read for every command the client is expected to send.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

namespace transport_test {

// A JSON string literal of 8-bit text, every byte one character.
inline std::string jsonText(const std::string &text) {
  std::string quoted = "\"";
  for (char character : text) {
    if (character == '\r')
      quoted += "\\r";
    else if (character == '\n')
      quoted += "\\n";
    else if (character == '"' || character == '\\')
      quoted += std::string("\\") + character;
    else if (static_cast<unsigned char>(character) < 0x20 ||
             static_cast<unsigned char>(character) >= 0x7f) {
      // Read back as the same byte: the peer encodes its texts as Latin-1.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(character));
      quoted += escaped;
    } else
      quoted += character;
  }
  return quoted + "\"";
}

inline std::string sendAction(const std::string &text) {
  return "[\"send\"," + jsonText(text) + "]";
}
inline std::string lineAction() {
  return "[\"line\"]";
}
inline std::string sleepAction(double seconds) {
  return "[\"sleep\"," + std::to_string(seconds) + "]";
}
inline std::string drainAction() {
  return "[\"drain\"]";
}
inline std::string closeAction() {
  return "[\"close\"]";
}
// The text again every so many seconds, or as fast as the client reads, until it goes away.
inline std::string dripAction(const std::string &text, double seconds) {
  return "[\"drip\"," + jsonText(text) + "," + std::to_string(seconds) + "]";
}
inline std::string endlessAction(const std::string &text) {
  return "[\"endless\"," + jsonText(text) + "]";
}
inline std::string holdAction() {
  return "[\"hold\"]";
}
// Reads the client's next line and answers it.
inline std::string answerAction(const std::string &reply) {
  return lineAction() + "," + sendAction(reply);
}

inline std::string script(std::initializer_list<std::string> actions) {
  std::string joined;
  for (const std::string &action : actions)
    joined += (joined.empty() ? "" : ",") + action;
  return "[" + joined + "]";
}

} // namespace transport_test
