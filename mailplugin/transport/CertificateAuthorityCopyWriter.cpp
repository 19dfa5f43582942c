// The certificate-authority copy's bytes, written piece by piece from the resource.
#include "mailplugin/transport/CertificateAuthorityCopyWriter.h"

#include <cstring>

const char *const kCertificateAuthorityCopyHeader[2] = {
    "## Installed by Mailvane Plus.",
    "## Any changes made to this file, will be overwritten on startup."};

namespace {

// The first `character` in [from, end), or end. memchr runs over whole lines at once, which is
// what makes the compare at every start-up cheap.
const char *find(const char *from, const char *end, char character) {
  const void *found = std::memchr(from, character, static_cast<size_t>(end - from));
  return found ? static_cast<const char *>(found) : end;
}

} // namespace

CertificateAuthorityCopyWriter::CertificateAuthorityCopyWriter(std::string *out) : out_(out) {
  out_->append(kCertificateAuthorityCopyHeader[0]);
  out_->append("\r\n", 2);
  out_->append(kCertificateAuthorityCopyHeader[1]);
}

void CertificateAuthorityCopyWriter::add(const char *bytes, size_t count) {
  const char *end = bytes + count;
  // Lines are gathered in a buffer of the stack and appended a buffer at a time: appending each
  // line and each line break on its own cost more than finding the lines.
  char buffer[8192];
  size_t buffered = 0;
  const auto write = [&](const char *from, size_t length) {
    if (buffered + length > sizeof buffer) {
      out_->append(buffer, buffered);
      buffered = 0;
      if (length > sizeof buffer) {
        out_->append(from, length);
        return;
      }
    }
    std::memcpy(buffer + buffered, from, length);
    buffered += length;
  };
  // The next LF and the next CR at or after `bytes`; each is looked for again only once passed,
  // so a resource with only one kind of line end is not searched for the other at every line.
  const char *lineFeed = find(bytes, end, '\n');
  const char *carriageReturn = find(bytes, end, '\r');
  while (bytes < end) {
    if (afterCarriageReturn_) {
      afterCarriageReturn_ = false;
      if (*bytes == '\n') {
        lineFeed = find(++bytes, end, '\n');
        continue;
      }
    }
    if (breakPending_) {
      write("\r\n", 2);
      breakPending_ = false;
    }
    const char *lineEnd = lineFeed < carriageReturn ? lineFeed : carriageReturn;
    write(bytes, static_cast<size_t>(lineEnd - bytes));
    if (lineEnd == end)
      break;
    breakPending_ = true;
    afterCarriageReturn_ = *lineEnd == '\r';
    bytes = lineEnd + 1;
    if (lineFeed < bytes)
      lineFeed = find(bytes, end, '\n');
    if (carriageReturn < bytes)
      carriageReturn = find(bytes, end, '\r');
  }
  out_->append(buffer, buffered);
}
