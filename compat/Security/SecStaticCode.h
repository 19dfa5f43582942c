// Stands in for Security's static code: the code of a file or bundle on disk, its signature and
// its signing information.
//
// Linux has no platform form of code signatures, so this stand-in reads one of its own. A
// signature is a detached CMS signed-data structure in DER (as `openssl cms -sign -binary
// -outform DER` writes it) over the bytes of the code. The code of a bundle folder is its main
// executable, and its signature the file Contents/_CodeSignature/CodeSignature; the code of any
// other file is the file itself, and its signature the extended attribute
// "user.com.apple.cs.CodeSignature".
#pragma once

#include <Security/CSCommon.h>

// The key of the certificates in the signing information: an array of certificates, the
// signer's first, then the other certificates the signature carries.
// Defined where they are named rather than only in the library, so that naming one does not
// load the library; CFSTR gives one object per text, so every copy is the same string.
inline const CFStringRef kSecCodeInfoCertificates = CFSTR("certificates");

CFTypeID SecStaticCodeGetTypeID();
// errSecCSStaticCodeNotFound when nothing at the path holds code (a missing item, a folder that
// is not a bundle with a main executable).
OSStatus SecStaticCodeCreateWithPath(CFURLRef path, SecCSFlags flags, SecStaticCodeRef *staticCode);
// 0 when the signature parses, verifies over the code's bytes and, with kSecCSConsiderExpiration,
// every certificate it carries is within its validity period now; errSecCSUnsigned without a
// signature. No requirement is supported, and no trust anchor is consulted: valid means intact
// and unexpired, not trusted.
OSStatus SecStaticCodeCheckValidity(SecStaticCodeRef staticCode, SecCSFlags flags,
                                    SecRequirementRef requirement);
// A new dictionary; with kSecCSSigningInformation and a readable signature it holds
// kSecCodeInfoCertificates.
OSStatus SecCodeCopySigningInformation(SecStaticCodeRef code, SecCSFlags flags,
                                       CFDictionaryRef *information);
