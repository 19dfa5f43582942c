// The bytes of the certificate-authority copy made from the bundle's resource: two comment lines,
// then the resource's lines, all joined by CR LF. The resource is given in pieces of any size, so
// that the start-up compare holds no more of either file than one piece.
#pragma once

#include <cstddef>
#include <string>

// The comment lines the copy starts with.
extern const char *const kCertificateAuthorityCopyHeader[2];

class CertificateAuthorityCopyWriter {
public:
  // Writes the comment lines into *out; what follows is appended to it.
  explicit CertificateAuthorityCopyWriter(std::string *out);

  // Appends the copy's bytes for the next piece of the resource. A line may end in CR LF, CR or
  // LF, also where a CR ends one piece and its LF starts the next; a line break that ends the
  // resource gives no line after it.
  void add(const char *bytes, size_t count);

private:
  std::string *out_;
  // A line ended and is joined to the next with CR LF once anything follows it.
  bool breakPending_ = true;
  // The last byte seen was a CR, which swallows an LF right after it.
  bool afterCarriageReturn_ = false;
};
