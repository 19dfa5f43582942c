// SecStaticCode over OpenSSL's CMS: a detached signed-data structure verified over the code's
// bytes, the certificates it carries checked against the time now.
#include <Security/SecCertificate.h>
#include <Security/SecStaticCode.h>

#include "CodeSignatureLocation.h"
#include "OpenSSLFunctions.h"

#include <CoreFoundation/CFRuntime.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using security_internal::openssl;

// Ties a path to its code and signature, then checks the signature or lists its certificates on
// request. Creation only locates the files; each later call reads and parses the signature afresh,
// so it sees the disk as it is then. Both calls go through readSignature, loadOpenSSL and
// parseSignature in that order, and the OpenSSL objects are held by owning pointers whose deleters
// need the library loaded. Validity is decided from the signature and, when asked, the dates,
// while the signing information is given without verifying anything.
CFTypeID staticCodeTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

struct CmsDeleter {
  void operator()(CMS_ContentInfo *cms) const { openssl().CMS_ContentInfo_free(cms); }
};
struct BioDeleter {
  void operator()(BIO *bio) const { openssl().BIO_free(bio); }
};
// CMS_get1_certs hands over a reference to each certificate as well as the stack, so both the
// elements and the stack are freed.
struct CertificateStackDeleter {
  void operator()(STACK_OF(X509) * certificates) const {
    openssl().OPENSSL_sk_pop_free(reinterpret_cast<OPENSSL_STACK *>(certificates),
                                  reinterpret_cast<OPENSSL_sk_freefunc>(openssl().X509_free));
  }
};
using Cms = std::unique_ptr<CMS_ContentInfo, CmsDeleter>;
using Bio = std::unique_ptr<BIO, BioDeleter>;
using CertificateStack = std::unique_ptr<STACK_OF(X509), CertificateStackDeleter>;

// A detached signed-data structure, or null when the bytes are anything else.
Cms parseSignature(const std::vector<unsigned char> &bytes) {
  if (bytes.empty())
    return nullptr;
  const unsigned char *cursor = bytes.data();
  Cms cms(openssl().d2i_CMS_ContentInfo(nullptr, &cursor, static_cast<long>(bytes.size())));
  openssl().ERR_clear_error();
  // The structure must fill the bytes exactly, so trailing data is refused, and it must be signed
  // data whose content lies outside it. The null test comes first because the later calls need a
  // structure.
  if (!cms || cursor != bytes.data() + bytes.size() ||
      openssl().OBJ_obj2nid(openssl().CMS_get0_type(cms.get())) != NID_pkcs7_signed ||
      openssl().CMS_is_detached(cms.get()) != 1)
    return nullptr;
  return cms;
}

// The comparison gives a negative number for a time up to now, a positive one for a later time and
// 0 for a time it cannot read. Both tests include 0, so an unreadable date counts as outside the
// period.
bool withinValidityPeriod(X509 *certificate, OSStatus &status) {
  if (openssl().X509_cmp_current_time(openssl().X509_get0_notBefore(certificate)) >= 0) {
    status = errSecCertificateNotValidYet;
    return false;
  }
  if (openssl().X509_cmp_current_time(openssl().X509_get0_notAfter(certificate)) <= 0) {
    status = errSecCertificateExpired;
    return false;
  }
  return true;
}

SecCertificateRef certificateOf(X509 *certificate) {
  unsigned char *der = nullptr;
  // Given a null pointer, OpenSSL allocates the buffer itself, so it is freed with release once
  // the bytes are copied.
  const int length = openssl().i2d_X509(certificate, &der);
  if (length <= 0)
    return nullptr;
  CFDataRef data = CFDataCreate(kCFAllocatorDefault, der, length);
  openssl().release(der);
  SecCertificateRef made = SecCertificateCreateWithData(kCFAllocatorDefault, data);
  CFRelease(data);
  return made;
}

// The signer's certificates first, then the others the signature carries, each once.
CFArrayRef copyCertificates(CMS_ContentInfo *cms) {
  CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, 0, &kCFTypeArrayCallBacks);
  // The stack is null when the signature carries no certificates; the result is then an empty
  // array, not null.
  CertificateStack carried(openssl().CMS_get1_certs(cms));
  if (!carried)
    return array;
  // Matches each signer with a carried certificate. Without this step the signer read below would
  // be null, as this structure has not been verified.
  openssl().CMS_set1_signers_certs(cms, nullptr, 0);
  std::vector<X509 *> ordered;
  STACK_OF(CMS_SignerInfo) *signers = openssl().CMS_get0_SignerInfos(cms);
  for (int index = 0; index < openssl().count(signers); ++index) {
    X509 *signer = nullptr;
    // The signer is borrowed from the structure, so it is not freed here; a signer whose
    // certificate is not carried stays null and is skipped.
    openssl().CMS_SignerInfo_get0_algs(openssl().at<CMS_SignerInfo>(signers, index), nullptr,
                                       &signer, nullptr, nullptr);
    if (signer != nullptr)
      ordered.push_back(signer);
  }
  for (int index = 0; index < openssl().count(carried.get()); ++index) {
    X509 *certificate = openssl().at<X509>(carried.get(), index);
    bool listed = false;
    // Compares certificates rather than pointers. With carried A, B, C and signer B, the order
    // becomes B, A, C.
    for (X509 *already : ordered)
      listed = listed || openssl().X509_cmp(already, certificate) == 0;
    if (!listed)
      ordered.push_back(certificate);
  }
  // The ordered list only borrows its entries, so they are turned into certificate objects while
  // the structure and the carried stack still hold them.
  for (X509 *certificate : ordered) {
    if (SecCertificateRef made = certificateOf(certificate)) {
      CFArrayAppendValue(array, made);
      CFRelease(made);
    }
  }
  openssl().ERR_clear_error();
  return array;
}

} // namespace

struct __SecCode final : CFRuntimeBase {
  CFTypeID typeID() const override { return staticCodeTypeID(); }
  security_internal::CodeLocation location;
};

CFTypeID SecStaticCodeGetTypeID() {
  return staticCodeTypeID();
}

OSStatus SecStaticCodeCreateWithPath(CFURLRef path, SecCSFlags flags,
                                     SecStaticCodeRef *staticCode) {
  if (staticCode == nullptr || path == nullptr)
    return errSecParam;
  *staticCode = nullptr;
  if (flags != kSecCSDefaultFlags)
    return errSecCSInvalidFlags;
  std::optional<security_internal::CodeLocation> location = security_internal::locateCode(path);
  if (!location)
    return errSecCSStaticCodeNotFound;
  auto *code = new (std::nothrow) __SecCode;
  if (code == nullptr)
    return errSecAllocate;
  code->location = std::move(*location);
  *staticCode = code;
  return errSecSuccess;
}

OSStatus SecStaticCodeCheckValidity(SecStaticCodeRef staticCode, SecCSFlags flags,
                                    SecRequirementRef requirement) {
  // The type is tested before the location is used, as a reference to another kind of object has
  // no such field.
  if (staticCode == nullptr || CFGetTypeID(staticCode) != staticCodeTypeID())
    return errSecCSInvalidObjectRef;
  // Expiration is the one flag accepted; any other bit is refused rather than ignored.
  if ((flags & ~kSecCSConsiderExpiration) != 0)
    return errSecCSInvalidFlags;
  if (requirement != nullptr)
    return errSecParam;
  std::vector<unsigned char> bytes;
  // The signature is read before OpenSSL is loaded, so unsigned code is reported without needing
  // the library.
  switch (security_internal::readSignature(staticCode->location, bytes)) {
  case security_internal::SignatureRead::absent:
    return errSecCSUnsigned;
  case security_internal::SignatureRead::unreadable:
    return errSecCSSignatureNotVerifiable;
  case security_internal::SignatureRead::found:
    break;
  }
  if (!security_internal::loadOpenSSL())
    return errSecCSSignatureNotVerifiable;
  Cms cms = parseSignature(bytes);
  if (!cms)
    return errSecCSBadObjectFormat;
  Bio code(openssl().BIO_new_file(staticCode->location.codePath.c_str(), "rb"));
  if (!code) {
    openssl().ERR_clear_error();
    return errSecCSSignatureNotVerifiable;
  }
  // The code file is passed as the detached content. Binary mode hashes its bytes without changing
  // line ends, and signer certificates are not checked against a store, which is why none is
  // given. The signer's certificate must be among those carried.
  const int verified = openssl().CMS_verify(cms.get(), nullptr, nullptr, code.get(), nullptr,
                                            CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY);
  openssl().ERR_clear_error();
  if (verified != 1)
    return errSecCSSignatureFailed;
  if ((flags & kSecCSConsiderExpiration) != 0) {
    CertificateStack carried(openssl().CMS_get1_certs(cms.get()));
    OSStatus status = errSecSuccess;
    // A signature without certificates gives a null stack, so the loop does not run. The first
    // certificate outside its period decides the status.
    for (int index = 0; carried && index < openssl().count(carried.get()); ++index)
      if (!withinValidityPeriod(openssl().at<X509>(carried.get(), index), status))
        return status;
  }
  return errSecSuccess;
}

OSStatus SecCodeCopySigningInformation(SecStaticCodeRef code, SecCSFlags flags,
                                       CFDictionaryRef *information) {
  if (information == nullptr)
    return errSecParam;
  *information = nullptr;
  if (code == nullptr || CFGetTypeID(code) != staticCodeTypeID())
    return errSecCSInvalidObjectRef;
  CFMutableDictionaryRef dictionary = CFDictionaryCreateMutable(
      kCFAllocatorDefault, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  std::vector<unsigned char> bytes;
  // The tests run left to right, so the signature is read only when asked for and OpenSSL is
  // loaded only when there is a signature. If a step fails, the dictionary stays empty and the
  // call still succeeds.
  if ((flags & kSecCSSigningInformation) != 0 &&
      security_internal::readSignature(code->location, bytes) ==
          security_internal::SignatureRead::found &&
      security_internal::loadOpenSSL()) {
    if (Cms cms = parseSignature(bytes)) {
      CFArrayRef certificates = copyCertificates(cms.get());
      CFDictionarySetValue(dictionary, kSecCodeInfoCertificates, certificates);
      // The dictionary keeps its own reference to the array.
      CFRelease(certificates);
    }
    openssl().ERR_clear_error();
  }
  *information = dictionary;
  return errSecSuccess;
}
