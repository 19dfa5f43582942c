// Stands in for Security's SecCertificate: one X.509 certificate held in DER form.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef const struct __SecCertificate *SecCertificateRef;

CFTypeID SecCertificateGetTypeID();
// A certificate from its DER bytes; null when they are not one certificate.
SecCertificateRef SecCertificateCreateWithData(CFAllocatorRef allocator, CFDataRef data);
CFDataRef SecCertificateCopyData(SecCertificateRef certificate);
