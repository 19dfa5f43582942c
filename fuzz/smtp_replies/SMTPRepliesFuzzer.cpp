// SMTP reply lines as a server may send them, read by the own SMTP client: every line gives a
// code of three characters or none, the reply's text keeps every line that had a code, and a
// CRAM-MD5 challenge of any bytes gives a 32-digit answer. The same lines read as MX answers
// ("exchange;preference") choose no host, or a non-empty one that one of them names. The bytes
// repeated as a stream beyond a reply's bounds are refused, keeping at most that much.
#include "mailplugin/transport/HMACMD5.h"
#include "mailplugin/transport/SMTPProtocol.h"

#include "fuzz/support/FuzzInput.h"
#include "mailplugin/text/Base64.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void fail(const char *what) {
  std::fprintf(stderr, "smtp_replies: %s\n", what);
  std::abort();
}

// The input again and again, in chunks as a socket hands them over, until it is beyond the bounds
// of one reply: whatever it holds, the client refuses it and keeps no more than the bounds allow.
void checkReplyBounds(const uint8_t *data, size_t size) {
  if (size == 0)
    return;
  SMTPProtocol client;
  client.setLineMode(true);
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string chunk;
  size_t fed = 0;
  while (fed <= 2 * kGenericProtocolMaximumReplyBytes) {
    while (chunk.size() < 4096)
      chunk += bytes;
    client.socketDataAvailable(std::string(), chunk);
    fed += chunk.size();
    chunk.clear();
  }
  size_t kept = client.gpReceiveBuffer().size();
  for (const std::string &line : client.lastResponse())
    kept += line.size();
  if (client.lastResponse().size() > kGenericProtocolMaximumReplyLines)
    fail("a reply kept more lines than its bound");
  if (kept > kGenericProtocolMaximumReplyBytes)
    fail("a reply kept more bytes than its bound");
  const std::string &error = client.gpErrorString();
  if (error.find("The server's reply ") != 0)
    fail("a reply beyond its bounds was not refused");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  SMTPProtocol client;
  size_t linesWithCodes = 0;
  stringlist lines;
  while (!input.empty()) {
    const std::string line(input.takeUntil('\n'));
    lines.push_back(line);
    std::string rest = line;
    const int32_t code = SMTPProtocol::extractStatusCode(&rest);
    if (code < -1 || code > 999)
      fail("a code outside three digits");
    if ((code < 0) != (rest == line))
      fail("a line lost characters without giving a code");
    bool log = true;
    bool moreLines = false;
    client.receiveData(std::string(), line, &log, &moreLines);
    if (code >= 0) {
      ++linesWithCodes;
      if (client.lastStatusCode() != code)
        fail("the reply's code is not its last line's");
      if (!client.lastResponse().empty() &&
          client.lastResponse().back() != (rest.empty() ? rest : rest.substr(1)))
        fail("the reply's text is not the line without its code and separator");
    }
  }
  const std::string mailHost = SMTPProtocol::bestMailExchanger(lines);
  if (!mailHost.empty()) {
    bool named = false;
    for (const std::string &line : lines) {
      const size_t at = line.find(mailHost);
      named = named || (at != std::string::npos && line.find(';', at) != std::string::npos);
    }
    if (!named || mailHost.find(';') != std::string::npos)
      fail("the chosen mail host is not an exchange of the answers");
  }
  if (client.lastResponse().size() != linesWithCodes)
    fail("a line with a code is missing from the reply");
  if (!client.lastResponse().empty() &&
      hmacMD5Hex("secret", base64DecodeString(client.lastResponse().front())).size() != 32)
    fail("a challenge's answer is not 32 digits");
  checkReplyBounds(data, size);
  return 0;
}
