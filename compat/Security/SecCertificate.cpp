// SecCertificate: DER bytes checked by OpenSSL to be one X.509 certificate.
#include <Security/SecCertificate.h>

#include "OpenSSLFunctions.h"

#include <CoreFoundation/CFRuntime.h>

#include <vector>

namespace {
// Keeps a certificate as its own copy of the DER bytes and uses OpenSSL only to check them on
// creation. The parsed form is freed at once, so a reader of single fields parses the copy again.
// The type identifier is registered on first use and shared by all certificates.
CFTypeID certificateTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}
} // namespace

struct __SecCertificate final : CFRuntimeBase {
  CFTypeID typeID() const override { return certificateTypeID(); }
  std::vector<UInt8> der;
};

CFTypeID SecCertificateGetTypeID() {
  return certificateTypeID();
}

SecCertificateRef SecCertificateCreateWithData(CFAllocatorRef, CFDataRef data) {
  if (!data)
    return nullptr;
  const unsigned char *bytes = CFDataGetBytePtr(data);
  long length = CFDataGetLength(data);
  const security_internal::OpenSSLFunctions *ssl = security_internal::loadOpenSSL();
  if (!ssl)
    return nullptr;
  const unsigned char *cursor = bytes;
  X509 *parsed = ssl->d2i_X509(nullptr, &cursor, length);
  if (!parsed)
    return nullptr;
  ssl->X509_free(parsed);
  // The parser moves the cursor past what it read. If it stops at byte 900 of 1000, the input
  // holds more than one certificate and is refused.
  if (cursor != bytes + length)
    return nullptr;
  auto *certificate = new __SecCertificate;
  certificate->der.assign(bytes, bytes + length);
  return certificate;
}

CFDataRef SecCertificateCopyData(SecCertificateRef certificate) {
  if (!certificate)
    return nullptr;
  return CFDataCreate(nullptr, certificate->der.data(),
                      static_cast<CFIndex>(certificate->der.size()));
}
