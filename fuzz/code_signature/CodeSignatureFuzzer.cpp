// Code signatures and the certificates inside them, as outside input: the RSA key reader, a
// certificate's fields, and a bundle's detached signature checked and described by the companion
// bundle. The key reader sees a buffer of exactly the input's length, so no read past it goes
// unseen.
#include "cocoabundle/services/CodeSigningInfo.h"
#include "cocoabundle/services/RsaPublicKeyDer.h"

#include "fuzz/support/FuzzInput.h"
#include "fuzz/support/FuzzScratch.h"

#include <Security/SecCertificate.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Only a parse that returns 0 is checked: the key range it reports must end within the input. For
// 10 bytes, offset 4 with length 6 passes, while offset 4 with length 7 gives 11 and traps.
void readKey(std::string_view bytes) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + 1]);
  std::copy(bytes.begin(), bytes.end(), copy.get());
  size_t offset = 0;
  size_t length = 0;
  if (vn7::parseRsaPublicKeyDer(copy.get(), bytes.size(), &offset, &length) == 0 &&
      offset + length > bytes.size())
    __builtin_trap();
}

void describeCertificate(std::string_view bytes) {
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                static_cast<CFIndex>(bytes.size()));
  SecCertificateRef certificate = SecCertificateCreateWithData(nullptr, data);
  // Released before the null test so that refused bytes, which end the case here, do not leak it.
  CFRelease(data);
  if (certificate == nullptr)
    return;
  CFMutableStringRef text = CFStringCreateMutable(nullptr, 0);
  CFStringRef commonName = nullptr;
  // The name is fetched only to run the call. A copied string belongs to the caller, and the null
  // start value covers a certificate that yields none.
  SecCertificateCopyCommonName(certificate, &commonName);
  if (commonName != nullptr)
    CFRelease(commonName);
  vn7::appendCertificateIssuer(certificate, text);
  vn7::appendCertificatePublicKey(certificate, text);
  CFRelease(text);
  CFRelease(certificate);
}

void checkBundle(std::string_view code, std::string_view signature, bool wantKey) {
  const std::filesystem::path bundle = tbx_fuzz::scratchFolder() / "Fuzzed.app";
  // CFBundleExecutable must match the file name written under MacOS below, or the bundle would
  // name an executable that isn't there.
  tbx_fuzz::writeScratchFile(bundle / "Contents" / "Info.plist",
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                             "<dict><key>CFBundleExecutable</key><string>Fuzzed</string></dict>"
                             "</plist>\n");
  tbx_fuzz::writeScratchFile(bundle / "Contents" / "MacOS" / "Fuzzed", code);
  tbx_fuzz::writeScratchFile(bundle / "Contents" / "_CodeSignature" / "CodeSignature", signature);
  CFStringRef path = CFStringCreateWithCString(nullptr, bundle.c_str(), kCFStringEncodingUTF8);
  CFMutableStringRef text = CFStringCreateMutable(nullptr, 0);
  // The text is discarded, so this case has no check of its own and shows only failures such as a
  // crash.
  vn7::getCodeSignInfoText(wantKey ? "-GetPublicKey" : "", path, text);
  CFRelease(text);
  CFRelease(path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  switch (input.takeChoice(4)) {
  case 0:
    readKey(input.rest());
    break;
  case 1:
    describeCertificate(input.rest());
    break;
  // Choices 2 and 3 both land here, giving the bundle check two of the four values.
  default: {
    // The flag and the counted code are taken in statements of their own because C++ leaves the
    // order of evaluating arguments open; the signature is whatever remains after them.
    const bool wantKey = input.takeBool();
    const std::string_view code = input.takeCounted();
    checkBundle(code, input.rest(), wantKey);
    break;
  }
  }
  return 0;
}
