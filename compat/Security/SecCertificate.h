// Stands in for Security's SecCertificate: one X.509 certificate held in DER form.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

typedef const struct __SecCertificate *SecCertificateRef;

CFTypeID SecCertificateGetTypeID();
// A certificate from its DER bytes; null when they are not one certificate.
SecCertificateRef SecCertificateCreateWithData(CFAllocatorRef allocator, CFDataRef data);
CFDataRef SecCertificateCopyData(SecCertificateRef certificate);

// The last common name of the subject; null (and 0) when the subject has none.
OSStatus SecCertificateCopyCommonName(SecCertificateRef certificate, CFStringRef *commonName);

// The fields SecCertificateCopyValues can give, by key.
extern const CFStringRef kSecOIDX509V1IssuerName;
extern const CFStringRef kSecOIDX509V1SubjectName;
extern const CFStringRef kSecOIDX509V1SubjectPublicKey;
// A field's value is a dictionary of these keys: its type, label and value.
extern const CFStringRef kSecPropertyKeyType;
extern const CFStringRef kSecPropertyKeyLabel;
extern const CFStringRef kSecPropertyKeyValue;
// A section's value is an array of entries (each such a dictionary), a data value a CFData, a
// string value a CFString.
extern const CFStringRef kSecPropertyTypeSection;
extern const CFStringRef kSecPropertyTypeData;
extern const CFStringRef kSecPropertyTypeString;

// A new dictionary of the fields named by the keys (every field it knows for null keys). A name
// is a section of string entries in the certificate's own order, each labelled with its
// attribute's dotted OID; the subject public key is data: the bits of the certificate's key.
CFDictionaryRef SecCertificateCopyValues(SecCertificateRef certificate, CFArrayRef keys,
                                         CFErrorRef *error);
