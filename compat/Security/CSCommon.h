// Stands in for Security's code-signing common types: flags, the static code object and the
// code-signing error numbers, with their macOS values.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>

typedef uint32_t SecCSFlags;
typedef const struct __SecCode *SecStaticCodeRef;
typedef const struct __SecRequirement *SecRequirementRef;

enum : SecCSFlags {
  kSecCSDefaultFlags = 0,
  // Checking validity: certificates out of their validity period make the signature invalid.
  kSecCSConsiderExpiration = 1u << 31,
  // Copying signing information: include the certificates.
  kSecCSSigningInformation = 1u << 1,
};

enum : OSStatus {
  errSecSuccess = 0,
  errSecParam = -50,
  errSecAllocate = -108,
  errSecCSInvalidObjectRef = -67071,
  errSecCSInvalidFlags = -67070,
  errSecCSStaticCodeNotFound = -67068,
  errSecCSUnsigned = -67062,
  errSecCSSignatureFailed = -67061,
  errSecCSSignatureNotVerifiable = -67060,
  errSecCSSignatureUnsupported = -67059,
  errSecCSBadObjectFormat = -67049,
  errSecCertificateExpired = -67818,
  errSecCertificateNotValidYet = -67819,
};
