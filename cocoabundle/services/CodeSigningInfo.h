// Code-signing information of a file or bundle, appended as text to the plug-in's result string.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Security/SecCertificate.h>

#include <cstdint>

namespace vn7 {

// What the switches ask for, the first found in this order: "-HasValidCodeSign" (validity),
// "-GetSubjectName" (subject), "-GetPublicKey" (key); none of them gives the full text.
enum class CodeSignMode { validity, subject, key, full };
CodeSignMode codeSignModeOf(const char *switches);

// Appends the answer for the mode to the result: -50 without a path or result string, -43 when
// the path gives no file URL, else 0.
int32_t getCodeSignInfoText(const char *switches, CFStringRef posixPath, CFMutableStringRef result);

// From the signing information of a valid signature: the first certificate's common name (subject
// and full modes, "Name: " before it in full mode), then its issuer (full) or public key (key).
void appendCertificateSummary(CodeSignMode mode, CFDictionaryRef information,
                              CFMutableStringRef result);
// "Issued by: " and the value of the issuer name's first entry.
void appendCertificateIssuer(SecCertificateRef certificate, CFMutableStringRef result);
// The modulus of an RSA key, else "RAW_KEY_DATA " and all key bytes: each byte as two lower-case
// hex digits and a blank.
void appendCertificatePublicKey(SecCertificateRef certificate, CFMutableStringRef result);

} // namespace vn7
