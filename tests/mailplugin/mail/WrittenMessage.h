// The message as the writer hands it out, and what the MIME checker is told to expect of it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mailplugin/mail/SMTPEmail.h"
#include "tests/support/PeerProcess.h"

namespace mail_test {

// Every line the writer hands out up to the end of the message, with the line ends the
// transport adds.
inline std::vector<std::string> writtenLines(SMTPEmail &message) {
  std::vector<std::string> out;
  for (int guard = 0; guard < 10000000; ++guard) {
    const SMTPEmailGetLineState state = message.getLineState();
    bool addCRLF = true;
    const std::string line = message.getLine(&addCRLF);
    if (state == getLineEnd && line == ".")
      break;
    out.push_back(addCRLF ? line + "\r\n" : line);
  }
  return out;
}

inline std::string written(SMTPEmail &message) {
  std::string all;
  for (const std::string &line : writtenLines(message))
    all += line;
  return all;
}

inline std::string json(const std::string &value) {
  std::string out = "\"";
  for (const char character : value) {
    const unsigned char byte = static_cast<unsigned char>(character);
    if (character == '"' || character == '\\') {
      out += '\\';
      out += character;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += character;
    }
  }
  return out + "\"";
}

inline std::string sha256(const std::filesystem::path &file) {
  const auto result = tbx_test::runPeer({"sha256sum", file.string()});
  return result.output.substr(0, 64);
}

} // namespace mail_test
